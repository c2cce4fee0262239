/*
 * Provides the store-to-rack window. Loading a rack file rebuilds one grid row per unit, made of a
 * check box, a progress bar and an outcome label. OnStore builds the preset frames from the
 * document on the window's thread, then starts one std::thread that hands the ticked units to
 * RunRack. Progress and results come back through queued invokeMethod calls, so UnitProgressed and
 * UnitDone run on the window's thread. m_runUnits maps a run index back to its rack row, and
 * m_left counts the units still outstanding; the controls come back when it reaches zero.
 */
#include "comms/windows/rack_store_dlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/unit_type.h"
#include "comms/port_name.h"
#include "comms/qt/port_factory.h"
#include "comms/serial_link.h"
#include "comms/texts/link_texts.h"
#include "comms/unit_link.h"

namespace {

// Turns one unit's job result into the outcome column's text; an Ok result for a KV300 at 9600
// reads "Stored (KV300, 9600 baud)".
QString OutcomeText(const RackJobResult& r)
{
    switch (r.step) {
    case RackStep::Ok: {
        const QString type = r.unitType == kUnitTypeKV200   ? QStringLiteral("KV200")
                             : r.unitType == kUnitTypeKV300 ? QStringLiteral("KV300")
                                                            : QStringLiteral("unknown");
        const QString speed =
            r.speedSetByServer ? QStringLiteral("speed set by the server") : QStringLiteral("%1 baud").arg(r.baud);
        return QStringLiteral("Stored (%1, %2)").arg(type, speed);
    }
    case RackStep::PortFailure:
        return QString::fromUtf8(kCannotOpenPortText) + QLatin1Char(' ') +
               QString::fromStdString(PortErrorText(r.portError));
    case RackStep::NotIdentified: return QString::fromUtf8(LinkMessageText(r.identify));
    case RackStep::NotAcknowledged: return QStringLiteral("P%1 not acknowledged").arg(r.failedSlot);
    }
    // Reached only for a step outside the listed cases, which leaves the label blank.
    return {};
}

} // namespace

CRackStoreDlg::CRackStoreDlg(CKorvelerDoc& doc, std::vector<int> positions, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_positions(std::move(positions))
{
    setWindowTitle(QStringLiteral("Store to Rack"));
    auto* top = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Rack file:"), this));
    m_path = new QLineEdit(this);
    m_path->setReadOnly(true);
    fileRow->addWidget(m_path, 1);
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    fileRow->addWidget(m_browse);
    top->addLayout(fileRow);
    m_grid = new QGridLayout;
    // The outcome column takes the spare width.
    m_grid->setColumnStretch(2, 1);
    top->addLayout(m_grid);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    top->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_store = new QPushButton(QStringLiteral("Store to Ticked Units"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    // With auto-default off, none of these buttons becomes the default button when it takes focus.
    for (QPushButton* b : {m_browse, m_store, m_close})
        b->setAutoDefault(false);
    buttons->addWidget(m_store);
    buttons->addWidget(m_close);
    top->addLayout(buttons);
    // Stays off until UpdateStoreButton finds a loaded rack with at least one ticked unit.
    m_store->setEnabled(false);
    resize(560, 200);

    connect(m_browse, &QPushButton::clicked, this, &CRackStoreDlg::OnBrowse);
    connect(m_store, &QPushButton::clicked, this, &CRackStoreDlg::OnStore);
    connect(m_close, &QPushButton::clicked, this, &CRackStoreDlg::reject);
}

CRackStoreDlg::~CRackStoreDlg()
{
    // The worker thread captures this, so it must end before the members go away; destroying a
    // joinable std::thread calls std::terminate.
    if (m_worker.joinable())
        m_worker.join();
}

void CRackStoreDlg::reject()
{
    // Escape and Close both arrive here. During a run they do nothing, so the rows outlive the
    // queued calls from the unit threads.
    if (!m_running)
        QDialog::reject();
}

void CRackStoreDlg::OnBrowse()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Rack File"), m_path->text(),
                                                      QStringLiteral("Rack files (*.toml);;All files (*)"));
    if (!path.isEmpty())
        LoadRack(path);
}

void CRackStoreDlg::ClearRows()
{
    for (const Row& row : m_rows) {
        // Deleting each widget also takes it out of the grid layout, so the next rack starts with
        // an empty grid.
        delete row.check;
        delete row.progress;
        delete row.outcome;
    }
    m_rows.clear();
}

bool CRackStoreDlg::LoadRack(const QString& path)
{
    // Refused during a run, because the running threads' callbacks index the current rows.
    if (m_running)
        return false;
    ClearRows();
    m_path->setText(path);
    const RackReadResult read = ReadRackFile(path.toStdString());
    if (read.error != RackError::None) {
        // A faulty file leaves an empty rack and no rows, so Store stays disabled.
        m_rack = RackFile();
        m_status->setText(QString::fromStdString(RackErrorText(read, path.toStdString())));
        UpdateStoreButton();
        return false;
    }
    m_rack = read.rack;
    for (std::size_t i = 0; i < m_rack.units.size(); ++i) {
        const RackUnit& unit = m_rack.units[i];
        Row row;
        // Names were checked for control characters when the file was read.
        row.check = new QCheckBox(
            QStringLiteral("%1 (%2)").arg(QString::fromStdString(unit.name), QString::fromStdString(unit.port)), this);
        row.check->setChecked(true);
        row.progress = new QProgressBar(this);
        // The bar counts presets: with three positions it runs from 0 to 3.
        row.progress->setRange(0, static_cast<int>(m_positions.size()));
        row.progress->setValue(0);
        row.outcome = new QLabel(this);
        const int r = static_cast<int>(i);
        m_grid->addWidget(row.check, r, 0);
        m_grid->addWidget(row.progress, r, 1);
        m_grid->addWidget(row.outcome, r, 2);
        connect(row.check, &QCheckBox::toggled, this, [this] { UpdateStoreButton(); });
        m_rows.push_back(row);
    }
    m_status->setText(QStringLiteral("%1 unit(s); presets to store: %2").arg(m_rows.size()).arg(m_positions.size()));
    UpdateStoreButton();
    return true;
}

void CRackStoreDlg::UpdateStoreButton()
{
    bool any = false;
    for (const Row& row : m_rows)
        any = any || row.check->isChecked();
    // Needs at least one ticked unit, no run in progress and at least one position to store.
    m_store->setEnabled(any && !m_running && !m_positions.empty());
}

void CRackStoreDlg::OnStore()
{
    if (m_running)
        return;
    std::vector<RackUnit> units;
    m_runUnits.clear();
    // Every row is reset, but only ticked rows join the run, and m_runUnits records their rack
    // indices. Ticking rows 0 and 2 gives {0, 2}, so run unit 1 reports to row 2.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].progress->setValue(0);
        m_rows[i].outcome->clear();
        if (m_rows[i].check->isChecked()) {
            units.push_back(m_rack.units[i]);
            m_runUnits.push_back(i);
        }
    }
    if (units.empty())
        return;
    // A finished run's thread is still joinable, and assigning a new thread to a joinable
    // std::thread would call std::terminate.
    if (m_worker.joinable())
        m_worker.join();
    // The frames are made here, where the document lives; the units' threads
    // only send them.
    const std::vector<RackStoreFrame> frames = MakeRackStoreFrames(m_doc, m_positions);
    // The flags are set before the thread starts, so the guards in reject, LoadRack and OnStore
    // hold from the start.
    m_running = true;
    m_left = static_cast<int>(units.size());
    m_stored = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_browse, m_store, m_close})
        w->setEnabled(false);
    for (const Row& row : m_rows)
        row.check->setEnabled(false);
    m_status->setText(QStringLiteral("Storing..."));
    // units and frames are copied into the lambda, so the thread keeps its own data and does not
    // depend on the locals of this call.
    m_worker = std::thread([this, units, frames] {
        SteadyClock clock;
        RunRack(
            units, [](const RackUnit& unit) { return MakeBytePort(ParsePortName(unit.port)); },
            [this, &frames](std::size_t i, const RackUnit&, SerialLink& link) {
                // Read on each unit's thread when its link is set up.
                link.SetReplyMarginMs(m_replyMarginMs);
                return RackStoreFrames(link, frames, [this, i](int done, int) {
                    // Queued, so the row update runs later on the window's thread; i is the run
                    // index, not the rack index.
                    QMetaObject::invokeMethod(
                        this, [this, i, done] { UnitProgressed(static_cast<int>(i), done); }, Qt::QueuedConnection);
                });
            },
            clock,
            [this](std::size_t i, const RackUnitResult& r) {
                QMetaObject::invokeMethod(
                    this, [this, i, r] { UnitDone(static_cast<int>(i), r); }, Qt::QueuedConnection);
            },
            SpawnQThread());
    });
}

void CRackStoreDlg::UnitProgressed(int unit, int done)
{
    // m_runUnits turns the run index into the rack row.
    m_rows[m_runUnits[static_cast<std::size_t>(unit)]].progress->setValue(done);
}

void CRackStoreDlg::UnitDone(int unit, RackUnitResult result)
{
    const Row& row = m_rows[m_runUnits[static_cast<std::size_t>(unit)]];
    // The final value is the number of presets actually stored, which falls short of the bar's
    // maximum when a unit fails part way.
    row.progress->setValue(static_cast<int>(result.result.stored.size()));
    row.outcome->setText(OutcomeText(result.result));
    m_stored += result.result.Ok() ? 1 : 0;
    // Only the last unit to report ends the run; earlier results just fill their own row.
    if (--m_left > 0)
        return;
    m_running = false;
    m_status->setText(QStringLiteral("%1 of %2 unit(s) stored").arg(m_stored).arg(m_runUnits.size()));
    // Store is left out here and is decided by UpdateStoreButton, which checks the ticks again.
    for (QWidget* w : std::initializer_list<QWidget*>{m_browse, m_close})
        w->setEnabled(true);
    for (const Row& row : m_rows)
        row.check->setEnabled(true);
    UpdateStoreButton();
    emit Finished();
}
