/*
 * Builds the Search page's widgets and wires them to the search core. The form only collects
 * input: toggleSearch hands a fresh SearchForm snapshot to Search::Toggle, and the core's signals
 * then update the button caption and the progress memo. The results view shows the module's filter
 * proxy, and every action on a result first maps the selected proxy row back to a results row
 * through sourceRow, so sorting or filtering never changes which result is acted on. The
 * constructor builds the form and results before buildMenu, which attaches the menu to m_results.
 */
#include "ui/searchtabsheet.h"

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "config/fixedtables.h"
#include "protocol/wiretext.h"
#include "sharing/browse.h"
#include "sharing/resultfilterproxy.h"
#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchquery.h"
#include "sharing/searchresultsmodel.h"
#include "ui/filterbar.h"
#include "ui/networktext.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The classic width cut the longer speed names ("Unkno…"); the column grows to the widest one
// in the view's font.
int lineColumnWidth(const QTreeView& view)
{
    int widest = 0;
    for (QStringView name : LineSpeedNames)
        widest = std::max(widest, view.fontMetrics().horizontalAdvance(name.toString()));
    // The widest name plus 16 pixels is used only when it exceeds the model's default width for
    // LineColumn, so the column never ends up narrower than that default.
    constexpr int Margins = 16;
    return std::max(SearchResultsModel::ColumnWidths[SearchResultsModel::LineColumn],
                    widest + Margins);
}

} // namespace

TSearchTabSheet::TSearchTabSheet(SearchModule& search, ChatModule& chat, QWidget* parent)
    : QWidget(parent)
    , m_search(search)
    , m_chat(chat)
{
    setObjectName(u"SearchTabSheet"_s);
    m_memo = new QPlainTextEdit;
    m_memo->setObjectName(u"SearchMemo"_s);
    m_memo->setAccessibleName(u"Search progress"_s);
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // QPlainTextEdit drops its oldest blocks once the count passes this maximum, so the memo keeps
    // at most Search::MaxMemoLines lines.
    m_memo->setMaximumBlockCount(int(Search::MaxMemoLines));
    // Seeds the memo with the lines the core already holds, so a sheet built while a search runs
    // still shows its earlier progress; later lines arrive through memoLineAppended.
    m_memo->setPlainText(search.search().memoLines().join(u'\n'));

    auto* top = new QWidget;
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(buildForm());
    topLayout->addWidget(m_memo, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(top);
    splitter->addWidget(buildResults());
    // Extra height goes to the results pane (splitter index 1), not to the form and memo.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    buildMenu();

    const Search& core = search.search();
    // Toggle does not change the caption directly; it follows the core's running state through
    // this signal.
    connect(&core, &Search::runningChanged, this,
            [this] { m_button->setText(m_search.search().buttonCaption()); });
    connect(&core, &Search::memoLineAppended, m_memo, &QPlainTextEdit::appendPlainText);
    connect(&core, &Search::memoLastLineReplaced, this, [this](const QString& line) {
        // The cursor ends up spanning the last block from its start to its end, so insertText
        // rewrites that one progress line in place and adds no new line.
        QTextCursor cursor(m_memo->document()->lastBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(line);
    });
}

QWidget* TSearchTabSheet::buildForm()
{
    auto* panel = new QWidget;
    panel->setObjectName(u"SearchPanel"_s);
    auto* grid = new QVBoxLayout(panel);

    // Builds one row: a caption label set as buddy of the edit, then the edit taking the spare
    // width; the caller adds the row to a layout.
    const auto labelled = [](const QString& caption, QLineEdit* edit, const QString& name) {
        edit->setObjectName(name);
        edit->setAccessibleName(caption);
        auto* row = new QHBoxLayout;
        QLabel* label = NetworkText::label(caption);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit, 1);
        return row;
    };
    m_searchFor = new QLineEdit;
    m_excluding = new QLineEdit;
    // Excluding and the Search button start disabled; onSearchForChanged enables both once Search
    // for holds any text.
    m_excluding->setEnabled(false);
    m_maxResults = new QLineEdit(u"0"_s);
    // Only digits are accepted, and empty is allowed; form() passes the text on unconverted as
    // maxResults.
    m_maxResults->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_maxResults));
    m_button = new QPushButton(u"Search"_s);
    m_button->setObjectName(u"SearchButton"_s);
    m_button->setEnabled(false);
    grid->addLayout(labelled(u"Search for"_s, m_searchFor, u"SearchForLEdit"_s));
    grid->addLayout(labelled(u"Excluding"_s, m_excluding, u"ExcludingLEdit"_s));
    auto* maxRow = labelled(u"Max Results"_s, m_maxResults, u"MaxResultsLEdit"_s);
    maxRow->addWidget(m_button);
    grid->addLayout(maxRow);
    connect(m_searchFor, &QLineEdit::textChanged, this, &TSearchTabSheet::onSearchForChanged);
    connect(m_button, &QPushButton::clicked, this, &TSearchTabSheet::toggleSearch);
    // Enter in either text field works like the button, but only while the button is enabled, so
    // an empty Search for never starts a search.
    for (QLineEdit* edit : {m_searchFor, m_excluding})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (m_button->isEnabled())
                toggleSearch();
        });

    auto* types = new QGroupBox(u"File Type"_s);
    types->setObjectName(u"FileTypeRadioGroup"_s);
    auto* typeLayout = new QHBoxLayout(types);
    m_fileType = new QButtonGroup(types);
    // Each caption's list index becomes its button id, and form() casts the checked id straight to
    // SearchForm::FileType.
    const QStringList captions = FileTypeCaptions();
    for (int id = 0; id < captions.size(); ++id) {
        auto* button = new QRadioButton(captions[id]);
        m_fileType->addButton(button, id);
        typeLayout->addWidget(button);
    }
    // The first type starts checked.
    m_fileType->button(0)->setChecked(true);
    grid->addWidget(types);

    auto* filters = new QHBoxLayout;
    // Each filter gets its own range and start position (3 for speed and bitrate, 1 for
    // frequency); valueAt turns a position into the text shown under the picker, such as
    // LineSpeedLabelAt(3) for the speed picker at start.
    filters->addWidget(buildFilter(u"Line speed"_s, u"Speed"_s, &m_speedCompare, &m_speedPicker,
                                   &m_speedLabel, SearchForm::LineSpeedPickerMax, 3,
                                   LineSpeedLabelAt));
    filters->addWidget(buildFilter(u"Bitrate"_s, u"Bitrate"_s, &m_bitrateCompare, &m_bitratePicker,
                                   &m_bitrateLabel, SearchForm::RatePickerMax, 3, BitrateAt));
    filters->addWidget(buildFilter(u"Frequency"_s, u"Freq"_s, &m_freqCompare, &m_freqPicker,
                                   &m_freqLabel, SearchForm::RatePickerMax, 1, SampleRateAt));
    // The pickers' own names differ from their compare boxes' prefixes.
    m_speedPicker->setObjectName(u"LineSpeedScrollBar"_s);
    m_speedLabel->setObjectName(u"LineSpeedValueLabel"_s);
    m_freqPicker->setObjectName(u"FrequencyScrollBar"_s);
    m_freqLabel->setObjectName(u"FrequencyValueLabel"_s);
    grid->addLayout(filters);
    grid->addStretch(1);
    // Labels are filled once here for the start positions, because the valueChanged connections in
    // buildFilter are made after setValue and never fired for them.
    updatePickerLabels();
    return panel;
}

QWidget* TSearchTabSheet::buildFilter(const QString& title, const QString& name,
                                      QComboBox** compare, QScrollBar** picker, QLabel** label,
                                      int maximum, int position,
                                      const std::function<QString(int)>& valueAt)
{
    // The compare box, picker and label are created into the caller's member pointers through the
    // three out-parameters, so those members are set once this returns.
    auto* box = new QGroupBox(title);
    auto* layout = new QHBoxLayout(box);
    *compare = new QComboBox;
    (*compare)->setObjectName(name + u"CompareComboBox"_s);
    (*compare)->setAccessibleName(title);
    (*compare)->addItems(CompareCaptions());
    *picker = new QScrollBar(Qt::Vertical);
    (*picker)->setObjectName(name + u"ScrollBar"_s);
    (*picker)->setAccessibleName(title + u" value"_s);
    (*picker)->setRange(0, maximum);
    (*picker)->setPageStep(1);
    (*picker)->setValue(position);
    (*picker)->setMinimumHeight(60);
    (*picker)->setEnabled(false);
    *label = NetworkText::label();
    (*label)->setObjectName(name + u"ValueLabel"_s);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    (*label)->setEnabled(false);
    // The value label sits under its picker, centred on it, wide enough for every value so
    // that moving the picker never shifts the form.
    int widest = 0;
    // Every position from 0 to maximum inclusive is measured, so valueAt is called for each of
    // them; the label is fixed at the widest text plus 8 pixels.
    for (int at = 0; at <= maximum; ++at)
        widest = qMax(widest, (*label)->fontMetrics().horizontalAdvance(valueAt(at)));
    (*label)->setFixedWidth(widest + 8);
    auto* column = new QVBoxLayout;
    column->addWidget(*picker, 1, Qt::AlignHCenter);
    column->addWidget(*label, 0, Qt::AlignHCenter);
    layout->addWidget(*compare, 0, Qt::AlignTop);
    layout->addLayout(column);
    QScrollBar* bar = *picker;
    QLabel* value = *label;
    // Compare index 0 leaves this filter's picker and label disabled; any other index enables
    // both.
    connect(*compare, &QComboBox::currentIndexChanged, this, [bar, value](int index) {
        bar->setEnabled(index != 0);
        value->setEnabled(index != 0);
    });
    // Any picker move refreshes all three labels, so updatePickerLabels depends on every picker
    // and label having been built.
    connect(bar, &QScrollBar::valueChanged, this, &TSearchTabSheet::updatePickerLabels);
    return box;
}

QWidget* TSearchTabSheet::buildResults()
{
    // The view is given the module's proxy, not a model of its own; the filter bar below drives
    // the same proxy.
    ResultFilterProxy& shown = m_search.filteredResults();
    m_results = new QTreeView;
    m_results->setObjectName(u"SearchElTree"_s);
    m_results->setAccessibleName(u"Search results"_s);
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setModel(&shown);
    for (int column = 0; column < SearchResultsModel::ColumnCount; ++column)
        m_results->setColumnWidth(column, SearchResultsModel::ColumnWidths[column]);
    // Runs after the loop so this column's default width is replaced by the measured one.
    m_results->setColumnWidth(SearchResultsModel::LineColumn, lineColumnWidth(*m_results));
    // No column until one is clicked: the rows stay in arrival order.
    m_results->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_results->setSortingEnabled(true);
    connect(m_results, &QAbstractItemView::activated, this,
            [this, &shown](const QModelIndex& index) {
                // The activated row is a proxy row; sourceRow maps it back so a sorted or filtered
                // view downloads the result that was clicked.
                m_search.DownloadResult(shown.sourceRow(index.row()));
            });

    m_filterBar = new TFilterBar(u"Search"_s);
    m_filterBar->setProxy(&shown);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_results, 1);
    return box;
}

void TSearchTabSheet::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"SearchPopupMenu"_s);
    // These three pass selectedRow() as it is; prepareMenu disables them while no row is selected.
    m_menu->addAction(u"Download"_s, this, [this] { m_search.DownloadResult(selectedRow()); });
    m_menu->addAction(u"Download Folder"_s, this,
                      [this] { m_search.DownloadResultFolder(selectedRow()); });
    m_menu->addSeparator();
    m_menu->addAction(u"Browse"_s, this, [this] { m_search.BrowseResultUser(selectedRow()); });
    // Wraps an action that takes a server index and nickname into a menu slot that reads the
    // selected results row at click time and returns without acting when selectedRow gives -1.
    const auto withRow = [this](auto act) {
        return [this, act] {
            const int row = selectedRow();
            if (row < 0)
                return;
            const SearchResultRow& result = m_search.search().results().rowAt(row);
            act(result.serverIndex, result.nickname);
        };
    };
    ChatPages& pages = m_chat.pages();
    m_menu->addAction(u"Hotlist"_s, this, withRow([&pages](int server, const QByteArray& nick) {
                          pages.SendHotlistAdd(server, nick);
                      }));
    m_menu->addAction(u"Whois"_s, this, withRow([&pages](int server, const QByteArray& nick) {
                          pages.SendWhois(server, nick);
                      }));
    m_menu->addAction(u"Message"_s, this, withRow([&pages](int server, const QByteArray& nick) {
                          pages.OpenPrivatePage(server, nick);
                      }));
    m_results->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_results, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The enabled state is refreshed just before each popup, so it matches the selection at
        // the moment the menu opens.
        prepareMenu();
        m_menu->popup(m_results->viewport()->mapToGlobal(pos));
    });
}

void TSearchTabSheet::prepareMenu()
{
    // Separators are skipped; every other action gets the same enabled state.
    const bool selected = selectedRow() >= 0;
    for (QAction* action : m_menu->actions()) {
        if (!action->isSeparator())
            action->setEnabled(selected);
    }
}

SearchForm TSearchTabSheet::form() const
{
    SearchForm form;
    form.searchFor = m_searchFor->text();
    form.excluding = m_excluding->text();
    form.maxResults = m_maxResults->text();
    // checkedId() is -1 when no button is checked; qMax turns that into 0, the first file type.
    form.fileType = SearchForm::FileType(qMax(0, m_fileType->checkedId()));
    // Each compare box's current index is cast straight to SearchForm::Compare, so index 0, which
    // disables the picker, maps to that enum's first value.
    form.speedCompare = SearchForm::Compare(m_speedCompare->currentIndex());
    form.lineSpeedPosition = m_speedPicker->value();
    form.bitrateCompare = SearchForm::Compare(m_bitrateCompare->currentIndex());
    form.bitratePosition = m_bitratePicker->value();
    form.freqCompare = SearchForm::Compare(m_freqCompare->currentIndex());
    form.frequencyPosition = m_freqPicker->value();
    return form;
}

void TSearchTabSheet::updatePickerLabels()
{
    // Each label uses the same function buildFilter measured its width with, so the text always
    // fits the fixed width.
    m_speedLabel->setText(LineSpeedLabelAt(m_speedPicker->value()));
    m_bitrateLabel->setText(BitrateAt(m_bitratePicker->value()));
    m_freqLabel->setText(SampleRateAt(m_freqPicker->value()));
}

void TSearchTabSheet::toggleSearch()
{
    // Every click sends a new snapshot of the form; whether Toggle starts or stops a search is the
    // core's decision.
    m_search.search().Toggle(form());
}

int TSearchTabSheet::selectedRow() const
{
    // Under SingleSelection there is at most one selected row; its proxy row is mapped to the
    // results row, or -1 is returned when nothing is selected.
    const QModelIndexList rows = m_results->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : m_search.filteredResults().sourceRow(rows.constFirst().row());
}

void TSearchTabSheet::onSearchForChanged(const QString& text)
{
    // Both follow the same rule: enabled exactly while Search for is non-empty.
    m_excluding->setEnabled(!text.isEmpty());
    m_button->setEnabled(!text.isEmpty());
}

void TSearchTabSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the page is shown, typing goes straight into Search for.
    m_searchFor->setFocus();
}
