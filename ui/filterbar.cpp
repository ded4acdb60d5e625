/*
 * Builds a filter row of a text field, a minimum bitrate box and a count label, with object names
 * taken from the given prefix. Edits to the field or the box restart a single-shot timer; its
 * expiry, or a direct applyFilter call, hands a ResultFilter to the proxy and refreshes the count.
 * setProxy connects the proxy's row and reset signals to the count and disconnects those of any
 * proxy it replaces.
 */
#include "ui/filterbar.h"

#include "sharing/resultfilterproxy.h"
#include "ui/networktext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace Qt::StringLiterals;

TFilterBar::TFilterBar(const QString& namePrefix, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(namePrefix + u"FilterBar"_s);
    m_text = new QLineEdit;
    m_text->setObjectName(namePrefix + u"FilterLEdit"_s);
    m_text->setAccessibleName(u"Filter"_s);
    m_text->setPlaceholderText(u"Filter: words in any order, -word to leave out"_s);
    m_text->setClearButtonEnabled(true);
    m_bitrate = new QSpinBox;
    m_bitrate->setObjectName(namePrefix + u"MinBitrateSpinBox"_s);
    m_bitrate->setAccessibleName(u"Minimum bitrate"_s);
    // The number field inside takes the focus; a screen reader names it too.
    if (auto* field = m_bitrate->findChild<QLineEdit*>())
        field->setAccessibleName(u"Minimum bitrate"_s);
    // 0 shows as "Any" through the special value text, so the lowest setting means no bitrate
    // limit.
    m_bitrate->setRange(0, MaxBitrate);
    m_bitrate->setSingleStep(32);
    m_bitrate->setSpecialValueText(u"Any"_s);
    m_bitrate->setSuffix(u" kbps"_s);
    m_count = NetworkText::label();
    m_count->setObjectName(namePrefix + u"FilterCountLabel"_s);
    // Room for the longest count from the start, so that the fields never move as it comes.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(u"100000 of 100000 shown"_s));

    QLabel* bitrateLabel = NetworkText::label(u"Min. bitrate"_s);
    bitrateLabel->setBuddy(m_bitrate);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(bitrateLabel);
    layout->addWidget(m_bitrate);
    layout->addWidget(m_count);

    m_delay.setSingleShot(true);
    m_delay.setInterval(FilterDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &TFilterBar::applyFilter);
    // Every change restarts the timer: typing four letters with less than FilterDelayMs between
    // them applies the filter once, FilterDelayMs after the last key.
    connect(m_text, &QLineEdit::textChanged, &m_delay, qOverload<>(&QTimer::start));
    connect(m_bitrate, &QSpinBox::valueChanged, &m_delay, qOverload<>(&QTimer::start));
}

void TFilterBar::setProxy(ResultFilterProxy* proxy)
{
    // Cuts every connection from the old proxy to this bar, so a replaced proxy no longer drives
    // the count.
    if (m_proxy)
        disconnect(m_proxy, nullptr, this, nullptr);
    m_proxy = proxy;
    if (proxy) {
        proxy->setToolTipFormat(&NetworkText::toolTip);
        // Inserted or removed rows, a layout change and a reset all change how many rows are
        // shown.
        for (const auto signal :
             {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(proxy, signal, this, &TFilterBar::updateCount);
        connect(proxy, &QAbstractItemModel::layoutChanged, this, &TFilterBar::updateCount);
        connect(proxy, &QAbstractItemModel::modelReset, this, &TFilterBar::updateCount);
    }
    // The new proxy gets the filter now in the fields; without a proxy this only clears the count.
    applyFilter();
}

void TFilterBar::applyFilter()
{
    // Stopping the timer keeps a pending timeout from applying the same filter a second time after
    // a direct call.
    m_delay.stop();
    if (m_proxy)
        m_proxy->setFilter(ResultFilter(m_text->text(), m_bitrate->value()));
    updateCount();
}

void TFilterBar::updateCount()
{
    // The count is shown only while a filter is on over a source model, e.g. "37 of 1200 shown";
    // otherwise the label is empty.
    if (!m_proxy || m_proxy->filter().isEmpty() || !m_proxy->sourceModel()) {
        m_count->clear();
        return;
    }
    m_count->setText(QString::number(m_proxy->rowCount()) + u" of "_s +
                     QString::number(m_proxy->sourceModel()->rowCount()) + u" shown"_s);
}
