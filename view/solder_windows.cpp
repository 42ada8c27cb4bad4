/*
 * Builds two fixed-size soldering guide windows, one for ENE and one for MEC. Each holds a painted
 * cable picture, with pin labels to its right placed at fixed tops. SolderCablePicture receives
 * the centres of the label rows, converted to picture coordinates by RowCentres. For each row it
 * rings one wire's tip and draws an arrow to the right at that height, so the tops given to the
 * picture must match the tops of the labels. The windows register with QtUiPort so the form model
 * drives their visibility and title. Closing a window only hides it and reports to the model
 * through RunHandler, and each show started by the program places the window beside the main
 * window with PlaceBeside.
 */
#include "view/solder_windows.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "view/fonts.h"
#include "app/controls.h"
#include "app/program.h"
#include "chips/ene/pins.h"
#include "chips/mec/mec_controls.h"
#include "view/qt_ui_port.h"

namespace zjig {

namespace {

// The window's fixed client size; labels are placed from x 360 or 368 up to this width.
constexpr int kClientWidth = 491;
constexpr int kClientHeight = 621;
constexpr QPoint kPictureAt{8, 8};
constexpr QSize kPictureSize{329, 553};
// Every label has this height, and RowCentres uses half of it to find a row's vertical centre.
constexpr int kLabelHeight = 40;

// Picture layout.
constexpr int kWires = 8;
constexpr int kFirstWireX = 60;  // centre of wire 1
constexpr int kWirePitch = 18;
constexpr int kWireWidth = 11;
constexpr int kConnectorTop = 34;
constexpr int kConnectorBottom = 84;
constexpr int kRibbonEnd = 190;  // the wires run joined down to here
// Wires with no label row run down to here; a wire that has a row stops just above that row's
// centre instead.
constexpr int kLooseEnd = 470;   // where the two unmarked wires are cut

// Indexed by wire number, from wire 0 at the left, which is contact 1.
const QColor kWireColors[kWires] = {
    QColor(122, 74, 40), QColor(215, 40, 40), QColor(240, 140, 20), QColor(236, 214, 40),
    QColor(40, 160, 70), QColor(40, 90, 215), QColor(140, 60, 190), QColor(150, 150, 150)};

// With these constants, WireX(0) is 60 and WireX(7) is 60 + 7 * 18 = 186.
int WireX(int k) { return kFirstWireX + k * kWirePitch; }

// The wire (0-based) that the label row (0 = top) belongs to: the rightmost
// wire ends at the top row, so no arrow crosses a wire.
int WireOfRow(int row) { return kWires - 1 - row; }

// The label is owned by parent and gets the fixed kLabelHeight. Its object name is the name a
// caller may later register it under.
QLabel* AddLabel(QWidget* parent, const char* name, const char* caption, QPoint at, int width,
                 const QFont& font) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setGeometry(at.x(), at.y(), width, kLabelHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Converts label tops in window coordinates to y positions inside the picture. For example, top
// 267 gives 267 + 20 - 8 = 279, the height of that label's middle.
std::vector<int> RowCentres(std::initializer_list<int> labelTops) {
    std::vector<int> out;
    for (int top : labelTops) out.push_back(top + kLabelHeight / 2 - kPictureAt.y());
    return out;
}

// Uses the frame geometry, so the title bar counts when centring.
void CentreOver(QWidget* w, const QRect& area) {
    QRect r = w->frameGeometry();
    r.moveCenter(area.center());
    w->move(r.topLeft());
}

// Beside a visible main window, else centred on the screen.
void OpenBeside(QWidget* w, const QWidget* main) {
    // The main window's screen is used only while it is visible; otherwise the window's own screen
    // is used.
    const QScreen* s = main && main->isVisible() ? main->screen() : w->screen();
    // With no screen, the window stays where it is.
    if (!s) return;
    if (!main || !main->isVisible()) {
        CentreOver(w, s->availableGeometry());
        return;
    }
    // move() places a window's frame.
    w->move(PlaceBeside(main->frameGeometry(), w->frameGeometry().size(), s->availableGeometry()));
}

}  // namespace

// Example: main frame from x 100 to 899 on a screen from 0 to 1919, with a 500-wide frame.
// roomRight is 1919 - 899 - 8 = 1012, which fits, so x is 908. If neither side has room, the
// window goes against the screen edge on the roomier side.
QPoint PlaceBeside(const QRect& mainFrame, const QSize& frameSize, const QRect& screen) {
    constexpr int kGap = 8;
    const int roomRight = screen.right() - mainFrame.right() - kGap;
    const int roomLeft = mainFrame.left() - screen.left() - kGap;
    int x;
    if (roomRight >= frameSize.width())
        x = mainFrame.right() + 1 + kGap;
    else if (roomLeft >= frameSize.width())
        x = mainFrame.left() - kGap - frameSize.width();
    else if (roomRight >= roomLeft)
        x = screen.right() + 1 - frameSize.width();
    else
        x = screen.left();
    // Keeps the right edge on the screen. For a frame wider than the screen, the left edge wins.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - frameSize.width()));
    // Level with the main window's top, kept on the screen.
    int y = std::min(mainFrame.top(), screen.bottom() + 1 - frameSize.height());
    // Applied after the bottom limit, so a window taller than the screen starts at the screen's
    // top.
    y = std::max(y, screen.top());
    return {x, y};
}

// Steps the pixel size down one at a time until the text fits the contents width or
// kSmallestPixelSize is reached.
QFont BoardLineLabel::ShownFont() const {
    QFont f = font();
    const int room = contentsRect().width();
    while (f.pixelSize() > kSmallestPixelSize && QFontMetrics(f).horizontalAdvance(text()) > room)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// Used when the smallest font is still too wide. It drops trailing words, trying the longest cut
// first, and ends the shortened text with an ellipsis.
QString BoardLineLabel::ShownText() const {
    const QString whole = text();
    const QFontMetrics fm(ShownFont());
    const int room = contentsRect().width();
    if (fm.horizontalAdvance(whole) <= room) return whole;
    const QString ellipsis = QString(QChar(0x2026));
    // The longest run of whole words that fits with the ellipsis.
    for (qsizetype space = whole.lastIndexOf(' '); space > 0;
         space = whole.lastIndexOf(' ', space - 1)) {
        const QString cut = whole.left(space).trimmed() + " " + ellipsis;
        if (fm.horizontalAdvance(cut) <= room) return cut;
    }
    // Reached when even the first word plus the ellipsis is too wide, or when the text has no
    // space; Qt then cuts inside a word.
    return fm.elidedText(whole, Qt::ElideRight, room);
}

// Draws with its own font and shortened text, while text() keeps the whole string for the tooltip
// and the model.
void BoardLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(ShownFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), ShownText());
}

// The tooltip shows the full text, because painting may shorten it. Returning true keeps QLabel
// from handling the event itself, and empty text hides any tooltip shown.
bool BoardLineLabel::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(e);
}

// rows_ holds one y centre per label row, and the row's index picks the wire through WireOfRow.
SolderCablePicture::SolderCablePicture(std::vector<int> rowCentres, QWidget* parent)
    : QWidget(parent), rows_(std::move(rowCentres)) {
    setFixedSize(kPictureSize);
}

// Four pixels in from the right edge, at the row's height. at() throws for a row outside rows_.
QPoint SolderCablePicture::ArrowTip(int row) const {
    return QPoint(width() - 4, rows_.at(static_cast<size_t>(row)));
}

// The paint order matters: the housing is drawn after the wires so it covers their upper ends, and
// the red markings are drawn last, on top of everything.
void SolderCablePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Work mat.
    QLinearGradient mat(0, 0, 0, height());
    mat.setColorAt(0, QColor(214, 222, 228));
    mat.setColorAt(1, QColor(188, 198, 206));
    p.fillRect(rect(), mat);
    p.setPen(QColor(150, 160, 168));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // The wires: joined as a flat ribbon below the connector, then apart,
    // each ending in a stripped copper tip.
    const int ribbonLeft = WireX(0) - kWireWidth / 2 - 1;
    const int ribbonRight = WireX(kWires - 1) + kWireWidth / 2 + 1;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70, 60));
    // The shadow is offset 3 pixels down and right, behind the joined part of the ribbon only.
    p.drawRect(QRect(QPoint(ribbonLeft + 3, kConnectorBottom + 3),
                     QPoint(ribbonRight + 3, kRibbonEnd + 3)));  // shadow
    for (int k = 0; k < kWires; ++k) {
        int end = kLooseEnd;
        for (size_t row = 0; row < rows_.size(); ++row)
            if (WireOfRow(static_cast<int>(row)) == k) end = rows_[row] - 7;
        const int x = WireX(k);
        const QRect insulation(x - kWireWidth / 2, kConnectorBottom, kWireWidth,
                               end - kConnectorBottom);
        QLinearGradient shade(insulation.left(), 0, insulation.right(), 0);
        shade.setColorAt(0, kWireColors[k].darker(130));
        shade.setColorAt(0.45, kWireColors[k].lighter(125));
        shade.setColorAt(1, kWireColors[k].darker(140));
        p.setBrush(shade);
        p.drawRoundedRect(insulation, 3, 3);
        // Copper tip.
        p.setBrush(QColor(205, 127, 50));
        p.drawRoundedRect(QRect(x - 2, end - 1, 5, 14), 2, 2);
    }
    // The ribbon's web between the wires, down to where they part.
    p.setPen(QPen(QColor(60, 60, 60, 90), 1));
    // Lines lie midway between neighbours; for example, between wire 0 at 60 and wire 1 at 78, the
    // line is at x 69.
    for (int k = 0; k + 1 < kWires; ++k) {
        const int x = (WireX(k) + WireX(k + 1)) / 2;
        p.drawLine(x, kConnectorBottom, x, kRibbonEnd);
    }

    // Connector housing with its eight contacts.
    const QRect housing(ribbonLeft - 14, kConnectorTop, ribbonRight - ribbonLeft + 28,
                        kConnectorBottom - kConnectorTop + 6);
    // The housing reaches 14 pixels past the ribbon on each side and 6 below kConnectorBottom: x
    // 40, width 166.
    p.setPen(QPen(QColor(20, 20, 20), 1));
    QLinearGradient body(0, housing.top(), 0, housing.bottom());
    body.setColorAt(0, QColor(70, 70, 74));
    body.setColorAt(1, QColor(28, 28, 30));
    p.setBrush(body);
    p.drawRoundedRect(housing, 4, 4);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < kWires; ++k) {
        p.setBrush(QColor(228, 190, 80));
        p.drawRect(QRect(WireX(k) - 4, kConnectorTop + 8, 8, 14));
    }
    p.setPen(QColor(235, 235, 235));
    p.setFont(fonts::Calibri(13, true));
    p.drawText(QRect(housing.left(), kConnectorTop + 24, housing.width(), 20), Qt::AlignCenter,
               "JIG");

    // Contact 1: marked with an arrow and its number.
    const QColor mark(220, 0, 0);
    {
        // Contact 1 is wire 0, the leftmost one, marked from above the housing with a downward
        // arrow.
        const int x = WireX(0);
        p.setPen(QPen(mark, 2.5));
        p.drawLine(x, 6, x, kConnectorTop - 9);
        QPainterPath head;
        head.moveTo(x, kConnectorTop - 2);
        head.lineTo(x - 6, kConnectorTop - 11);
        head.lineTo(x + 6, kConnectorTop - 11);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawPath(head);
        p.setPen(mark);
        p.setFont(fonts::Calibri(16, true));
        p.drawText(QRect(x + 8, 2, 60, 22), Qt::AlignLeft | Qt::AlignVCenter, "1");
    }

    // The six marked wires: a ring round the tip and an arrow to the label row.
    for (size_t row = 0; row < rows_.size(); ++row) {
        const int k = WireOfRow(static_cast<int>(row));
        const int x = WireX(k);
        const int y = rows_[row];
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(mark, 2.5));
        p.drawEllipse(QPointF(x, y), 12, 12);
        const QPoint tip = ArrowTip(static_cast<int>(row));
        // The shaft runs from just outside the ring to 10 pixels short of the tip, where the
        // filled head takes over.
        p.drawLine(QPoint(x + 13, y), QPoint(tip.x() - 10, y));
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip.x() - 12, y - 6);
        head.lineTo(tip.x() - 12, y + 6);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawPath(head);
    }
}

// ---- TENE_for_solder ----

EneSolderWindow::EneSolderWindow(Program& p, QtUiPort& port, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      p_(p),
      port_(port),
      main_(mainWindow) {
    // The object name is the control name, and the same name is used to register the window with
    // the port below.
    setObjectName(controls::kEneSolderWindow);
    setWindowTitle("ENE point for soldering");
    setFixedSize(kClientWidth, kClientHeight);
    // Closing this window does not count toward the application quitting when its last window
    // closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(fonts::Calibri(16));

    // These tops must equal the Row tops below; otherwise the arrows miss their labels.
    picture_ = new SolderCablePicture(RowCentres({267, 320, 365, 414, 459, 504}), this);
    picture_->setObjectName("Image1");
    picture_->move(kPictureAt);

    const QFont rowFont = fonts::Calibri(32);
    const int width = kClientWidth - 360;
    QLabel* kb = AddLabel(this, "Label_KB", "KB pins", {360, 208}, width, fonts::Calibri(32, true));
    kb->setCursor(Qt::PointingHandCursor);
    kb->setToolTip("Keyboard connector \npin number for soldering");
    kb->setToolTipDuration(20000);
    struct Row {
        const char* name;
        const char* caption;
        int top;
    };
    for (const Row& r :
         {Row{"KSI5", "KSI5", 267}, Row{"KSI7", "KSI7", 320}, Row{"KSI6", "KSI6", 365},
          Row{"Label3", "to GND", 414}, Row{"KSI4", "KSI4", 459}, Row{"KSO3", "KSO3", 504}}) {
        QLabel* label = AddLabel(this, r.name, r.caption, {360, r.top}, width, rowFont);
        // The "to GND" row is not registered, so the model cannot change it. The five pin labels
        // mirror text and visibility under their own names.
        if (std::string(r.name) != "Label3")
            port_.Register(r.name, label, mirror::kText | mirror::kVisible);
    }
    auto* board = new BoardLineLabel(
        QStringLiteral("LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6"), this);
    board->setObjectName("Label_MB_NAME");
    board->setFont(fonts::Calibri(19));
    // The whole width below the picture and the pin labels.
    board->setGeometry(8, 584, kClientWidth - 16, kLabelHeight);
    board->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This overrides the 40-pixel height set just above, leaving the label 28 pixels tall.
    board->setFixedHeight(28);
    port_.Register("Label_MB_NAME", board, mirror::kText | mirror::kVisible);

    // The window itself is registered, so the model shows and hides it and sets its title.
    port_.Register(controls::kEneSolderWindow, this, mirror::kVisible | mirror::kText);
}

void EneSolderWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show sent by the window system, such as restoring from minimised, keeps the window's
    // position; only a show started by the program places it beside the main window.
    if (event->spontaneous()) return;
    OpenBeside(this, main_);
}

void EneSolderWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the model learns of it.
    event->accept();
    // Going through RunHandler means an exception from the model appears in the error box instead
    // of escaping the close event.
    port_.RunHandler([&] { p_.form.SetVisible(controls::kEneSolderWindow, false); });
}

// ---- TForm_MEC ----

MecSolderWindow::MecSolderWindow(Program& p, QtUiPort& port, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint),
      p_(p),
      port_(port),
      main_(mainWindow) {
    setObjectName(controls::kMecSolderWindow);
    setWindowTitle("MEC point for soldering");
    setFixedSize(kClientWidth, kClientHeight);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(fonts::Calibri(16));

    // The MEC tops 312 and 357 differ from the ENE window's and match the MEC Row tops below.
    picture_ = new SolderCablePicture(RowCentres({267, 312, 357, 414, 459, 504}), this);
    picture_->setObjectName("Image1");
    picture_->move(kPictureAt);

    const QFont rowFont = fonts::Calibri(32);
    const int width = kClientWidth - 368;
    // None of the MEC labels is registered, so the model controls only this window's visibility
    // and title.
    AddLabel(this, "Label1", "JTAG", {368, 208}, width, fonts::Calibri(32, true));
    struct Row {
        const char* name;
        const char* caption;
        int top;
    };
    for (const Row& r :
         {Row{"Label3", "TMS", 267}, Row{"Label2", "TDO", 312}, Row{"Label4", "TCLK", 357},
          Row{"Label5", "to GND", 414}, Row{"Label6", "TDI", 459}, Row{"Label7", "to GND", 504}})
        AddLabel(this, r.name, r.caption, {368, r.top}, width, rowFont);

    port_.Register(controls::kMecSolderWindow, this, mirror::kVisible | mirror::kText);
}

void MecSolderWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    OpenBeside(this, main_);
}

void MecSolderWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // As in the ENE window: the close is accepted and the model is told that the window is hidden.
    port_.RunHandler([&] { p_.form.SetVisible(controls::kMecSolderWindow, false); });
}

}  // namespace zjig
