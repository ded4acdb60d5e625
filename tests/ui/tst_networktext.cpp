// Text from a hostile server on the real main window: boxes, the channel label and the status
// panels show it literally, and no label anywhere guesses rich text or opens links.

#include "app/clientcore.h"
#include "protocol/connectionmodule.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "tests/support/fakeserver.h"
#include "tests/support/startdirectory.h"
#include "ui/clientform.h"
#include "ui/dialogprompts.h"
#include "ui/networktext.h"
#include "ui/startoptions.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Image = R"(<img src="file:///dev/zero">)";

// Builds the real client window on top of a temporary start directory that points at the fake
// server on the given port, and tears it down in an order that keeps the core alive while the form
// still refers to it.
struct Window {
    explicit Window(quint16 port)
    {
        // Both files are written before the core is constructed, so they are already in the start
        // directory that the core is given.
        write(u"Tavolin.ini"_s, "[Tavolin]\ndefault_dataport=0\n");
        // Lists a single server, the local fake one, which is why login connects to row 0.
        write(u"servers.dat"_s, StartDirectory::localServerDat(port));
        CoreOptions options;
        options.startDirectory = dir.path();
        core = std::make_unique<ClientCore>(options, prompts);
        form = std::make_unique<TClientForm>(*core, StartOptions{});
        // Dialogs raised through the prompts get the shown form as their parent.
        prompts.setParentWidget(form.get());
        form->show();
    }
    ~Window()
    {
        // Message boxes are top-level widgets that the form does not delete, so they are deleted
        // here before the form goes.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        // The form is reset before the core because it was built from a reference to the core.
        form.reset();
        core.reset();
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        // On failure QVERIFY records the error and returns from write, so the file is left
        // unwritten.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool login(FakeServer& fake)
    {
        // The reply is queued before connecting, so the fake server already has it when the
        // client's type-2 frame arrives.
        fake.setAutoReply(2, {Frame{3, "anon@127.0.0.1"}});
        core->connection().servers().connectByUser(0);
        // Returns false if the status cell of row 0 has not read "Connected" within 5000 ms.
        return QTest::qWaitFor(
            [this] {
                return core->connection().serverList().cell(0, ServerListModel::StatusColumn) ==
                       u"Connected"_s;
            },
            5000);
    }

    QTemporaryDir dir;
    DialogPrompts prompts;
    std::unique_ptr<ClientCore> core;
    std::unique_ptr<TClientForm> form;
};

// Every text the user can see in labels and boxes, and the labels that would guess markup or
// open links.
QStringList shownTexts()
{
    QStringList texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (const auto* box = qobject_cast<QMessageBox*>(widget))
            texts << box->text();
        if (const auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
    }
    return texts;
}

// Flags any label whose format is not plain text or that opens external links, and any message box
// that is not plain text or is modal; each entry carries the object name and text, for the failure
// message.
QStringList labelsNotPlain()
{
    QStringList found;
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        if (label && (label->textFormat() != Qt::PlainText || label->openExternalLinks()))
            found << label->objectName() + u": "_s + label->text();
        const auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && (box->textFormat() != Qt::PlainText || box->isModal()))
            found << u"box: "_s + box->text();
    }
    return found;
}

} // namespace

class TestNetworkText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownLiterally_data();
    void shownLiterally();
    void tabTitlesShowNamesLiterally();
    void longBoxFitsTheScreen();
    void markupOfShortTexts_data();
    void markupOfShortTexts();
};

void TestNetworkText::shownLiterally_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("shown");

    // Each payload is paired with five frame types, and every expected text has the payload
    // inserted unchanged; for example, type 324 with "&amp;" must show "User &amp; is not
    // ignored", not "User & is not ignored".
    const QList<QByteArray> texts = {Image, "<b>x</b>", "&amp;"};
    for (const QByteArray& text : texts) {
        const QString literal = QString::fromUtf8(text);
        QTest::addRow("302 %s", text.constData())
            << 302 << text << u"Cannot add user "_s + literal + u" to the hotlist"_s;
        QTest::addRow("324 %s", text.constData())
            << 324 << text << u"User "_s + literal + u" is not ignored"_s;
        QTest::addRow("325 %s", text.constData())
            << 325 << text << u"User "_s + literal + u" is already ignored"_s;
        QTest::addRow("326 %s", text.constData())
            << 326 << text << u"Removed "_s + literal + u" user(s) from ignore list"_s;
        QTest::addRow("405 %s", text.constData())
            << 405 << text << u"Channel "_s + literal + u": 0 user(s)"_s;
    }
    // Stats are split on spaces; each field lands in a panel as it is.
    QTest::newRow("214") << 214 << QByteArray("<b>x</b> &amp; <img") << u"<b>x</b> ("_s;
}

void TestNetworkText::shownLiterally()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(QString, shown);

    FakeServer fake;
    Window window(fake.port());
    QVERIFY(window.login(fake));
    // The payload is sent after login so the client handles it as a connected session.
    fake.send(0, quint32(type), payload);
    // Passes once any label or box text contains the expected string; on timeout the failure
    // message lists every text that is shown.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QStringList texts = shownTexts();
                     return std::any_of(texts.begin(), texts.end(),
                                        [&](const QString& text) { return text.contains(shown); });
                 },
                 5000),
             qPrintable(shownTexts().join(u" | "_s)));
    // Checked after the text appears, so the widget now showing the payload is included.
    const QStringList notPlain = labelsNotPlain();
    QVERIFY2(notPlain.isEmpty(), qPrintable(notPlain.join(u" | "_s)));
}

void TestNetworkText::tabTitlesShowNamesLiterally()
{
    FakeServer fake;
    Window window(fake.port());
    QVERIFY(window.login(fake));
    // Two frames, so two new tabs are expected in addition to the two tabs already counted.
    fake.send(0, 405, "#rock&roll<b>");
    fake.send(0, 205, "<b>x</b> hi");
    QTabWidget* tabs = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            tabs = window.form->findChild<QTabWidget*>(u"WindowPageControl"_s);
            return tabs && tabs->count() == 4;
        },
        5000));
    // "&" is no shortcut mark; the rest as it came.
    QCOMPARE(tabs->tabText(2), u"Channel: #rock&&roll<b>"_s);
    // Only the part before the first space reaches the message tab title, with its markup left as
    // sent.
    QCOMPARE(tabs->tabText(3), u"Msg: <b>x</b>"_s);
}

void TestNetworkText::longBoxFitsTheScreen()
{
    QWidget parent;
    // One 100000-character line followed by 5000 short lines, too large for the screen in both
    // width and height.
    const QString text = QString(100000, u'W') + u'\n' + u"line\n"_s.repeated(5000);
    std::unique_ptr<QMessageBox> box(
        NetworkText::messageBox(QMessageBox::Information, u"T"_s, text, &parent));
    box->show();
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->width() <= screen.width() && box->height() <= screen.height(),
             qPrintable(u"%1x%2"_s.arg(box->width()).arg(box->height())));
    // The visible text is shortened, while the detailed text keeps the whole string.
    QVERIFY(box->text().size() < text.size());
    // The whole text is there to read and copy.
    QCOMPARE(box->detailedText(), text);
}

void TestNetworkText::markupOfShortTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tip");
    // Tab and menu texts double "&" so it is not taken as a shortcut mark, window titles double
    // "[*]" so it is not taken as the modified marker, and tooltips escape markup inside a
    // paragraph that keeps whitespace; for example, "#rock&roll" becomes "#rock&amp;roll" in the
    // tooltip.
    QTest::newRow("ampersand") << u"#rock&roll"_s << u"#rock&&roll"_s << u"#rock&roll"_s
                               << u"<p style='white-space:pre'>#rock&amp;roll</p>"_s;
    QTest::newRow("modified mark")
        << u"a[*]b"_s << u"a[*]b"_s << u"a[**]b"_s << u"<p style='white-space:pre'>a[*]b</p>"_s;
    QTest::newRow("markup") << u"<b>x</b>"_s << u"<b>x</b>"_s << u"<b>x</b>"_s
                            << u"<p style='white-space:pre'>&lt;b&gt;x&lt;/b&gt;</p>"_s;
}

void TestNetworkText::markupOfShortTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, tab);
    QFETCH(QString, title);
    QFETCH(QString, tip);
    QCOMPARE(NetworkText::tabText(text), tab);
    // Menu text is expected to match the tab column.
    QCOMPARE(NetworkText::menuText(text), tab);
    QCOMPARE(NetworkText::windowTitle(text), title);
    QCOMPARE(NetworkText::toolTip(text), tip);
}

// QTEST_MAIN creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TestNetworkText)
#include "tst_networktext.moc"
