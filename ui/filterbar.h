#pragma once

// The filter bar over a search results view or a browse view: a text field
// (<prefix>FilterLEdit) whose words narrow the shown rows as they are typed, a minimum bitrate
// (<prefix>MinBitrateSpinBox, "Any" at 0) and a count of the rows shown while a filter is on
// (<prefix>FilterCountLabel). It only hands the filter to the view's proxy; a burst of keys is
// applied once, FilterDelayMs after the last of them.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSpinBox;
class ResultFilterProxy;

class TFilterBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFilterBar)

public:
    static constexpr int FilterDelayMs = 80;
    static constexpr int MaxBitrate = 1411;

    explicit TFilterBar(const QString& namePrefix, QWidget* parent = nullptr);

    // The proxy of the view; the current filter goes to it at once.
    void setProxy(ResultFilterProxy* proxy);
    QLineEdit* textField() const { return m_text; }
    QSpinBox* minimumBitrate() const { return m_bitrate; }
    QLabel* countLabel() const { return m_count; }
    // Applies what was typed now (what the delay does).
    void applyFilter();

private:
    void updateCount();

    QLineEdit* m_text = nullptr;
    QSpinBox* m_bitrate = nullptr;
    QLabel* m_count = nullptr;
    QTimer m_delay;
    QPointer<ResultFilterProxy> m_proxy;
};
