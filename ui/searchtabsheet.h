#pragma once

// The "Search" page: the search form (SearchPanel: SearchForLEdit, ExcludingLEdit,
// MaxResultsLEdit, SearchButton, FileTypeRadioGroup, the three compare boxes with their
// pickers and value labels), the progress lines (SearchMemo) and the results (SearchElTree)
// with their menu (SearchPopupMenu: Download, Download Folder, Browse, Hotlist, Whois, Message),
// and above the results the filter bar (SearchFilterBar).
//
// The form holds only what the user typed or picked; the search itself, its lines and its
// results are the core's. A double click or Enter on a result downloads it. The view shows the
// core's filter proxy over the results: a clicked column sorts the results themselves, and a
// view row is mapped to its results row before any action.

#include <QWidget>
#include <functional>

class ChatModule;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTreeView;
class SearchModule;
class TFilterBar;
struct SearchForm;

class TSearchTabSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSearchTabSheet)

public:
    TSearchTabSheet(SearchModule& search, ChatModule& chat, QWidget* parent = nullptr);

    SearchForm form() const;
    QTreeView* resultsView() const { return m_results; }
    TFilterBar* filterBar() const { return m_filterBar; }
    QMenu* popupMenu() const { return m_menu; }
    // Enables the menu's items for the current selection (what opening it does).
    void prepareMenu();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    // A compare box beside its picker, the picker's value label under the picker.
    QWidget* buildFilter(const QString& title, const QString& name, QComboBox** compare,
                         QScrollBar** picker, QLabel** label, int maximum, int position,
                         const std::function<QString(int)>& valueAt);
    QWidget* buildResults();
    void buildMenu();
    void updatePickerLabels();
    void toggleSearch();
    // The results row of the selected view row, or -1.
    int selectedRow() const;
    void onSearchForChanged(const QString& text);

    SearchModule& m_search;
    ChatModule& m_chat;
    QLineEdit* m_searchFor = nullptr;
    QLineEdit* m_excluding = nullptr;
    QLineEdit* m_maxResults = nullptr;
    QPushButton* m_button = nullptr;
    QButtonGroup* m_fileType = nullptr;
    QComboBox* m_speedCompare = nullptr;
    QScrollBar* m_speedPicker = nullptr;
    QLabel* m_speedLabel = nullptr;
    QComboBox* m_bitrateCompare = nullptr;
    QScrollBar* m_bitratePicker = nullptr;
    QLabel* m_bitrateLabel = nullptr;
    QComboBox* m_freqCompare = nullptr;
    QScrollBar* m_freqPicker = nullptr;
    QLabel* m_freqLabel = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QTreeView* m_results = nullptr;
    TFilterBar* m_filterBar = nullptr;
    QMenu* m_menu = nullptr;
};
