// The search page and the browse view over the program's core, filtered: what the user types
// narrows the view, and every action on a shown row (download, download folder, double
// click) reaches the row it shows, not the row at the same place in the unfiltered list.

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/serverpage.h"
#include "protocol/messagetypes.h"
#include "sharing/browse.h"
#include "sharing/localfileindex.h"
#include "sharing/resultfilterproxy.h"
#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchquery.h"
#include "sharing/searchresultsmodel.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"
#include "transfers/downloads.h"
#include "transfers/transfersmodule.h"
#include "ui/filterbar.h"
#include "ui/hotlisttabsheet.h"
#include "ui/searchtabsheet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Same payload shape as the result builder in the other sift test, with size 2048 and bitrate 128
// fixed.
QByteArray Result(const QByteArray& path, const QByteArray& nick)
{
    return '"' + path + "\" 00000000000000000000000000000000 2048 128 44100 300 " + nick +
           " 16777343 7";
}

// First action whose text matches exactly, or nullptr so the caller's QVERIFY fails cleanly.
QAction* Item(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void SelectRow(QTreeView* view, int row)
{
    // Selects the whole row, replacing any earlier selection, as the menus act on what is
    // selected.
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

struct Logged {
    // Declared before `client`, whose initializer reads `fake.port()`.
    FakeServer fake;
    Client client{{ServerSetup(fake.port())}};
    SearchModule& search() const { return client.core->search(); }
    bool login() { return client.connectAndLogin(fake, 0); }
};

} // namespace

class TestSiftUi final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchPageActsOnTheShownRow();
    void browseViewActsOnTheShownRow();
};

void TestSiftUi::searchPageActsOnTheShownRow()
{
    Logged s;
    QVERIFY(s.login());
    TSearchTabSheet sheet(s.search(), s.client.core->chat());
    SearchForm form;
    form.searchFor = u"x"_s;
    s.search().search().Start(form);
    s.fake.send(0, MessageType::SearchResult, Result("C:\\a\\one.mp3", "ann"));
    // Bob's file name carries markup; it is used again below for the tooltip check.
    s.fake.send(0, MessageType::SearchResult, Result("C:\\b\\<img src=x>two.mp3", "bob"));
    s.fake.send(0, MessageType::SearchResult, Result("C:\\a\\three.mp3", "ann"));
    QTRY_COMPARE(sheet.resultsView()->model()->rowCount(), 3);

    // Typed in upper case, and it still matches bob's row.
    QTest::keyClicks(sheet.filterBar()->textField(), u"BOB"_s);
    QTRY_COMPARE(sheet.resultsView()->model()->rowCount(), 1);
    QCOMPARE(sheet.filterBar()->countLabel()->text(), u"1 of 3 shown"_s);
    // Proxy row 0 is bob's two.mp3, while source row 0 is ann's one.mp3.
    SelectRow(sheet.resultsView(), 0);
    // The menu items are enabled from the current selection, so the row is selected before the
    // menu is prepared.
    sheet.prepareMenu();
    QAction* download = Item(sheet.popupMenu(), u"Download"_s);
    QAction* folder = Item(sheet.popupMenu(), u"Download Folder"_s);
    QVERIFY(download && download->isEnabled() && folder && folder->isEnabled());
    download->trigger();
    // The request must name two, which proves the action read the shown row rather than source row
    // 0.
    QVERIFY(s.fake.waitForFrame(MessageType::DownloadRequest)->payload.contains("two"));
    folder->trigger();
    QCOMPARE(s.fake.waitForFrame(MessageType::Browse)->payload, QByteArray("bob"));

    // The mark's tooltip names a local file whose name came from the network: shown
    // literally, never as markup.
    const QString downloads = s.client.core->transfers().downloadDirectory();
    QFile local(downloads + u"/<img src=x>two.mp3"_s);
    // 2048 bytes, matching the result's size, so the local file counts as the same one.
    QVERIFY(local.open(QIODevice::WriteOnly) && local.write(QByteArray(2048, 'x')) == 2048);
    local.close();
    const QModelIndex cell = sheet.resultsView()->model()->index(0, SearchResultsModel::FileColumn);
    // Retried, because the download folder index notices the new file later.
    QTRY_VERIFY(!cell.data(ResultFilterProxy::AlreadyHaveRole).toString().isEmpty());
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(u"&lt;img src=x&gt;two.mp3"_s) && !tip.contains(u"<img"_s),
             qPrintable(tip));
}

void TestSiftUi::browseViewActsOnTheShownRow()
{
    Logged s;
    QVERIFY(s.login());
    ServerPage* page = s.client.core->chat().pages().page(0);
    QVERIFY(page);
    THotlistTabSheet sheet(*page, s.client.core->chat());
    s.search().browse().BrowseUser(0, "ann");
    s.fake.send(0, MessageType::BrowseResult, "ann \"C:\\a\\one.mp3\" 0 2048 128 44100 5");
    s.fake.send(0, MessageType::BrowseResult, "ann \"C:\\b\\two.mp3\" 0 2048 320 44100 5");
    s.fake.send(0, MessageType::BrowseEnd);
    QTreeView* view = sheet.browseView();
    QTRY_COMPARE(view->model()->rowCount(), 2);

    // Only two.mp3, at 320 kbit/s, reaches the minimum of 256.
    sheet.browseFilterBar()->minimumBitrate()->setValue(256);
    // Applied explicitly, and the next line checks the row count at once with no retry.
    sheet.browseFilterBar()->applyFilter();
    QCOMPARE(view->model()->rowCount(), 1);
    // A double click on shown row 0 must download two.mp3, which is source row 1.
    Q_EMIT view->doubleClicked(view->model()->index(0, 0));
    QVERIFY(s.fake.waitForFrame(MessageType::DownloadRequest)->payload.contains("two"));

    SelectRow(view, 0);
    sheet.prepareBrowseMenu({}, false);
    QAction* folder = Item(sheet.browseMenu(), u"Download Folder"_s);
    QVERIFY(folder && folder->isEnabled());
    folder->trigger();
    // two.mp3 is queued already; its folder holds nothing else.
    QCOMPARE(s.client.core->transfers().downloads().rowCount(), 1);
}

int main(int argc, char** argv)
{
    // A QApplication because the test builds widgets, menus and tree views.
    QApplication app(argc, argv);
    TestSiftUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_siftui.moc"
