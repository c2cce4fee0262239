// COutputPage: what the page draws and the mouse over it - the response
// graph with its band handles (the rules are CGraphController's; the page
// turns mouse events into its calls and carries out the effects it returns),
// and the level meters and temperature read from the unit.
#include "editing/output_page.h"
#include "editing/output_page_common.h"

#include "controls/display_palette.h"
#include "document/korveler_doc.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "editing/graph_area.h"
#include "editing/meter_view.h"
#include "editing/response_graph.h"
#include "editing/sheet_images.h"
#include "editing/unit_readings.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

// ---------------------------------------------------------------------------
// Response graph

void COutputPage::ComposeResponse()
{
    if (!m_document)
        return;
    const QRect client = m_graphArea->ClientRect();
    // The sheet was resized: scales, grid and labels are made again for the
    // graph's new size, so the handles and hit-testing follow it.
    if (m_images.graph.Ready() && m_images.graph.GraphCanvas.size() != client.size())
        m_images.graph.Release();
    m_images.BuildGraphBackground(client.height(), client.width());
    RecomputeDirtyColumns(m_response, *m_document, m_outputIndex);
    GraphDrawInput input;
    input.selectedStage = m_graph.selectedStage;
    input.bandCount = BandCount();
    input.outputIndex = m_outputIndex;
    const GraphViews& views = m_display.views;
    if (views.Any()) {
        if (!m_viewCurves)
            m_viewCurves = std::make_unique<GraphViewCurves>();
        ComputeViewCurves(*m_document, m_outputIndex, views, *m_viewCurves);
        input.views = m_viewCurves.get();
    }
    UpdateMeasurementOverlay();
    input.overlay = &m_overlay;
    ComposeGraph(m_images.graph, m_graph, *m_bands, m_response, input);
}

void COutputPage::DrawResponse()
{
    ComposeResponse();
    m_graphArea->update();
}

const QImage* COutputPage::GraphCanvas()
{
    if (!m_document)
        return nullptr;
    if (!m_images.graph.Ready() || m_images.graph.GraphCanvas.size() != m_graphArea->ClientRect().size())
        ComposeResponse();
    return &m_images.graph.GraphCanvas;
}

QPointF COutputPage::ToGraph(const QPointF& pagePoint) const
{
    return pagePoint - QPointF(m_graphArea->pos()) - QPointF(m_graphArea->ClientRect().topLeft());
}

bool COutputPage::InsideGraph(const QPointF& g) const
{
    const QRect client = m_graphArea->ClientRect();
    return g.x() >= 0 && g.y() >= 0 && g.x() < client.width() && g.y() < client.height();
}

void COutputPage::HandleGraphEffects(unsigned fx)
{
    const int b = m_graph.SelectedBand();
    if (fx & GraphFocusGraph)
        m_graphArea->setFocus(Qt::MouseFocusReason);
    if (fx & GraphEnsureVisible)
        EnsureSelectedBandVisible();
    if (fx & GraphRefreshRows)
        RefreshBandRows();
    if (b >= 0 && (fx & (GraphFreqText | GraphGainText | GraphWidthText))) {
        // Only the texts a drag changed, and only when the band's row shows.
        const int row = b - m_firstBand;
        if (row >= 0 && row < kRows) {
            const int type = m_document->GetPeqType(m_outputIndex, b);
            if (fx & GraphFreqText)
                m_freqButton[row]->setText(PageText(FormatFrequency(m_document->GetPeqFreq(m_outputIndex, b))));
            if (fx & GraphGainText)
                m_gainButton[row]->setText(PageText(FormatPeqGain(m_document->GetPeqGain(m_outputIndex, b), type)));
            if (fx & GraphWidthText)
                m_widthButton[row]->setText(
                    PageText(FormatWidth(m_document->GetPeqWidth(m_outputIndex, b), type, m_display.showQ)));
        }
    }
    if (b >= 0 && (fx & GraphBandDirty))
        MarkColumnDirty(ResponseTable::kColumnFirstBand + b);
    if (fx & GraphCornerText) {
        RefreshCrossover();
        MarkOutOfRange(); // a corner dragged into range loses its mark
    }
    if ((fx & GraphCornerDirty) && (m_graph.selectedStage == 1 || m_graph.selectedStage == 2))
        MarkColumnDirty(m_graph.selectedStage == 1 ? ResponseTable::kColumnHighPass : ResponseTable::kColumnLowPass);
    if (fx & GraphRedraw)
        DrawResponse();
    if (fx & GraphUpdateCursor)
        ApplyCursor();
}

void COutputPage::ApplyCursor()
{
    switch (m_graph.Cursor()) {
    case GraphCursor::Arrow: unsetCursor(); break;
    case GraphCursor::Move:
    case GraphCursor::DragMove: setCursor(Qt::SizeAllCursor); break;
    case GraphCursor::Vertical:
    case GraphCursor::DragVertical: setCursor(Qt::SizeVerCursor); break;
    case GraphCursor::Horizontal:
    case GraphCursor::DragHorizontal: setCursor(Qt::SizeHorCursor); break;
    }
}

void COutputPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_document)
        return QWidget::mouseMoveEvent(event);
    const QPointF g = ToGraph(event->position());
    GraphKeys keys;
    keys.shift = event->modifiers() & Qt::ShiftModifier;
    keys.ctrl = event->modifiers() & Qt::ControlModifier;
    keys.leftDown = event->buttons() & Qt::LeftButton;
    keys.rightDown = event->buttons() & Qt::RightButton;
    const unsigned fx = m_graph.MouseMove(static_cast<float>(g.x()), static_cast<float>(g.y()), InsideGraph(g), keys,
                                          *m_bands, BandCount());
    HandleGraphEffects(fx | GraphUpdateCursor);
    QWidget::mouseMoveEvent(event);
}

void COutputPage::LeaveGraph()
{
    // As a move outside the graph area does; a running drag keeps the mouse.
    if (m_graph.hoverCode > 0 && m_graph.hoverCode < kDragOffset) {
        m_graph.hoverCode = 0;
        m_graph.modifierMode = 0;
        ApplyCursor();
    }
}

void COutputPage::leaveEvent(QEvent* event)
{
    LeaveGraph();
    QWidget::leaveEvent(event);
}

void COutputPage::mousePressEvent(QMouseEvent* event)
{
    // A press a control did not want (a right click on a button, a check box,
    // a list or the track bar) comes on to the page; it is not the page's.
    if (!m_document || childAt(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    const QPointF gf = ToGraph(event->position());
    const QPoint g = gf.toPoint();
    if (m_graph.hoverCode < kDragOffset) {
        // What lies under the press itself counts, whatever the last move saw
        // (the modifier mode stays the one the moves set).
        const int modifierMode = m_graph.modifierMode;
        m_graph.MouseMove(static_cast<float>(gf.x()), static_cast<float>(gf.y()), InsideGraph(gf), GraphKeys{},
                          *m_bands, BandCount());
        m_graph.modifierMode = modifierMode;
    }
    unsigned fx = GraphDefault;
    if (event->button() == Qt::LeftButton)
        fx = m_graph.LeftDown(g.x(), g.y(), *m_bands);
    else if (event->button() == Qt::RightButton)
        fx = m_graph.RightDown(g.x(), g.y(), *m_bands);
    HandleGraphEffects(fx);
    if (fx & GraphContextMenu) {
        QMenu* menu = BuildContextMenu();
        menu->exec(event->globalPosition().toPoint());
        delete menu;
        return;
    }
    QWidget::mousePressEvent(event);
}

void COutputPage::mouseReleaseEvent(QMouseEvent* event)
{
    unsigned fx = GraphDefault;
    if (event->button() == Qt::LeftButton)
        fx = m_graph.LeftUp();
    else if (event->button() == Qt::RightButton)
        fx = m_graph.RightUp();
    HandleGraphEffects(fx);
    QWidget::mouseReleaseEvent(event);
}

void COutputPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click starts no second drag and opens no
    // second menu.
    event->accept();
}

void COutputPage::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel turns a width; a tilt or horizontal wheel has no
    // vertical part.
    if (m_document && event->angleDelta().y() != 0)
        HandleGraphEffects(m_graph.Wheel(event->angleDelta().y(), *m_bands));
    QWidget::wheelEvent(event);
}

void COutputPage::paintEvent(QPaintEvent* event)
{
    // A repaint paints over the meters: they are drawn again at the next tick.
    m_poll.Repainted();
    QWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------
// Meters and temperature

bool COutputPage::PollLevels()
{
    if (!m_readings)
        return false;
    const auto reading = m_readings->ReadLevels();
    if (!reading || !m_document)
        return false;
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const int v = MeterValueFromRaw(reading->raw[i], m_document->GetLimiterLevel(i));
        changed = changed || v != m_meterValue[i];
        m_meterValue[i] = v;
    }
    // A reading equal to what the meters show needs no repaint.
    return changed;
}

void COutputPage::PollTemperature()
{
    if (!m_readings)
        return;
    const auto reading = m_readings->ReadTemperatures();
    // A source that reads ahead is asked again at every tick until its
    // first reading has come, instead of 200 ticks later.
    m_temperatureWanted = !reading && m_readings->ReadsAhead();
    if (!reading)
        return;
    // The hotter of the two amplifier channels decides the warning.
    m_temperature = std::max(reading->celsius[0], reading->celsius[1]);
    ShowTemperature();
}

void COutputPage::ShowTemperature()
{
    m_tempValue->setText(PageText(TemperatureValueText(m_temperature)));
    m_tempStatus->setText(PageText(TemperatureStatusText(m_temperature)));
    const CDisplayPalette& dp = DisplayPalette();
    for (QLabel* l : {m_tempValue, m_tempStatus}) {
        QPalette pal = l->palette();
        pal.setBrush(QPalette::Window, dp.Brush(TemperatureBrushIndex(m_temperature)));
        pal.setColor(QPalette::WindowText, dp.Colour(TemperatureTextColorIndex(m_temperature)));
        l->setPalette(pal);
    }
}

void COutputPage::ShowNoReadings()
{
    m_temperature = kNoTemperature;
    ShowTemperature();
    m_meterValue[0] = m_meterValue[1] = kNoMeterReading;
    if (isVisible())
        DrawMeters();
}

void COutputPage::DrawMeters()
{
    m_images.BuildMeterBackground(m_meter[0]->height(), m_meter[0]->width());
    const MeterGeometry g{m_images.meterLeft, m_images.meterTop, m_images.meterWidth, m_images.meterHeight,
                          m_images.meterPixelsPerDb};
    for (int i = 0; i < 2; ++i) {
        // The scale, its unlit top shaded with half-transparent black.
        QPainter p(&m_images.MeterCanvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, m_images.MeterBackground);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const bool none = m_meterValue[i] == kNoMeterReading;
        const float h = none ? g.height : g.ShadeHeight(m_meterValue[i]);
        const QRect bar(static_cast<int>(g.left), static_cast<int>(g.top), static_cast<int>(g.width),
                        static_cast<int>(g.height));
        if (h > 0.0f)
            p.fillRect(QRect(bar.left(), bar.top(), bar.width(), static_cast<int>(h)), QColor(0, 0, 0, 128));
        if (none) {
            // On a black strip across the middle of the bar, to be read at a glance.
            const int textHeight = p.fontMetrics().height();
            const QRect strip(bar.left(), bar.center().y() - textHeight / 2, bar.width(), textHeight);
            p.fillRect(strip, Qt::black);
            p.setPen(Qt::white);
            p.drawText(strip.adjusted(-2, 0, 2, 0), Qt::AlignCenter, QStringLiteral("---"));
        }
        p.end();
        m_meter[i]->ShowImage(m_images.MeterCanvas);
    }
}

void COutputPage::PollTick()
{
    const MeterPollStep step = m_poll.Tick(PollLevels());
    if (step.drawMeters)
        DrawMeters();
    if (step.readTemperature || m_temperatureWanted)
        PollTemperature();
    if (step.restartMs > 0)
        m_meterTimer->start(step.restartMs);
}
