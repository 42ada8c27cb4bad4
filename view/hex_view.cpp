/*
 * Draws and drives the hex view. The window holds one or two images in images_. Reset recomputes
 * the differing ranges, clears the cursor, match and search start, and calls Refresh, which
 * rewrites the header, title, summary and range list and resizes the scroll bars. HexArea paints
 * only the rows in its viewport, asking the window for each image, the cursor, the match and the
 * differences, and it passes clicks back through SetCursorFromClick. Go to, find and the
 * difference buttons all move through MoveTo and then write the status line. The column helpers
 * below are shared by painting, hit testing and RowText, so all three place characters alike.
 */
#include "view/hex_view.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "view/fonts.h"

namespace zjig {

namespace {

// Every row covers 16 bytes, so byte o sits in row o / 16 at index o % 16: o = 0x25 is row 2,
// index 5.
constexpr int kBytesPerRow = 16;
constexpr int kOffsetDigits = 8;
// Columns of one image's part of a row: its hex bytes (a wider gap after
// the eighth), two blanks, its text.
constexpr int kHexWidth = kBytesPerRow * 3;  // "41 42 ... 48  49 ... 50"
// 66 columns for each image: 48 of hex, two blanks, then 16 of text.
constexpr int kSideWidth = kHexWidth + 2 + kBytesPerRow;
// Image columns start after the 8 offset digits and two blanks, at column 10.
constexpr int kFirstSide = kOffsetDigits + 2;
constexpr int kSeparator = 3;  // " | " between the two images
constexpr int kPixelMargin = 6;

// Side 0 starts at column 10 and side 1 at column 79, which is 10 + 66 + 3.
int SideStart(int side) { return kFirstSide + side * (kSideWidth + kSeparator); }
// Three columns for each byte, plus one after the eighth: on side 0, byte 0 is at column 10, byte
// 7 at 31, byte 8 at 35 and byte 15 at 56.
int HexColumn(int side, int i) { return SideStart(side) + i * 3 + (i >= 8 ? 1 : 0); }
// Side 0's text runs from column 60 to 75, and side 1's starts at column 129.
int TextColumn(int side, int i) { return SideStart(side) + kHexWidth + 2 + i; }
// Column 77 is the middle of columns 76 to 78, which lie between side 0's last text column and
// side 1's start.
int SeparatorColumn() { return SideStart(1) - 2; }
// The total width in columns is 79 for one image, with three blank columns past its text, and 145
// for two, where the trailing separator is dropped.
int Columns(int sides) { return SideStart(sides) - (sides > 1 ? kSeparator : 0); }

// Printable ASCII from 0x20 to 0x7E shows as itself; every other byte shows as '.'.
QChar TextOf(uint8_t b) { return b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.'); }

const char kHexDigits[] = "0123456789ABCDEF";

// Uppercase hex with a 0x prefix, padded with zeros to the given digits but never cut: Hex(0x1A,
// 5) gives 0x0001A.
QString Hex(qint64 v, int digits) {
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, '0');
}

// Singular only for exactly 1: 0 bytes, 1 byte, 2 bytes.
QString Bytes(qint64 n) { return QString::number(n) + (n == 1 ? " byte" : " bytes"); }

// Copies the array's bytes into a new vector, the form in which Reset passes them to
// DifferingRanges.
std::vector<uint8_t> Vector(const QByteArray& a) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(a.constData()),
                                reinterpret_cast<const uint8_t*>(a.constData()) + a.size());
}

// "AA 55", "aa55", "0xAA,0x55": the bytes, or false when it is no hex.
bool ParseHexBytes(const QString& text, QByteArray& out) {
    // Tokens split on blanks and commas each lose a leading 0x and must hold an even number of
    // digits. All tokens are then joined and read two digits at a time. "0xAA,0x55" and "aa55"
    // both give AA 55, while "A 55" fails on its odd token. Text with no tokens gives an empty out
    // and returns true.
    QString digits;
    for (QString token :
         text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        if (token.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) token = token.mid(2);
        if (token.size() % 2 != 0) return false;
        digits += token;
    }
    out.clear();
    for (int i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        const int v = digits.mid(i, 2).toInt(&ok, 16);
        // A pair such as "G1" is no hex; out then keeps the bytes already appended before it.
        if (!ok) return false;
        out.append(static_cast<char>(v));
    }
    return true;
}

}  // namespace

// The rows of the images: only those in the viewport are painted.
class HexArea : public QAbstractScrollArea {
public:
    // A fixed-pitch font means every character takes charWidth_ pixels, measured on '0', so a
    // column number maps straight to an x position.
    explicit HexArea(HexViewWindow& window) : QAbstractScrollArea(&window), w_(window) {
        QFont f = fonts::CourierNew(14);
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
        setFont(f);
        viewport()->setFont(f);
        const QFontMetrics fm(f);
        charWidth_ = fm.horizontalAdvance(QLatin1Char('0'));
        lineHeight_ = fm.height();
        ascent_ = fm.ascent();
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewport()->setCursor(Qt::IBeamCursor);
        QPalette pal = viewport()->palette();
        pal.setColor(QPalette::Base, Qt::white);
        viewport()->setPalette(pal);
        viewport()->setAutoFillBackground(true);
    }

    // Two sides only while the window holds two images. With no image it is one, but RowCount is
    // then 0, so no image is ever read.
    int Sides() const { return w_.Comparing() ? 2 : 1; }
    int ContentWidth() const { return Columns(Sides()) * charWidth_ + 2 * kPixelMargin; }
    // At least 1, so the page step and EnsureVisible still work in a viewport shorter than one
    // line.
    int VisibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }
    int FirstRow() const { return verticalScrollBar()->value(); }
    void SetFirstRow(int row) { verticalScrollBar()->setValue(row); }

    // The vertical bar counts rows, not pixels, and its value is the first row shown. Its range
    // stops where the last row reaches the bottom: 100 rows with 30 visible give 0..70. The
    // horizontal bar counts the pixels by which the content is wider than the viewport.
    void UpdateScrollBars() {
        const int rows = w_.RowCount();
        const int visible = VisibleRows();
        verticalScrollBar()->setRange(0, std::max(0, rows - visible));
        verticalScrollBar()->setPageStep(visible);
        verticalScrollBar()->setSingleStep(1);
        const int width = ContentWidth();
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(charWidth_);
        viewport()->update();
    }

    // The row shown when it is not on screen: at a third of the viewport.
    void EnsureVisible(int row) {
        const int first = FirstRow();
        const int visible = VisibleRows();
        if (row >= first && row < first + visible) return;
        SetFirstRow(std::max(0, row - visible / 3));
    }

    int CharWidth() const { return charWidth_; }

protected:
    // The viewport's size decides the visible rows and the width, so both bars are recomputed on
    // every resize.
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        UpdateScrollBars();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        painter.setFont(font());
        const int sides = Sides();
        // Every column shifts left by the horizontal scroll value.
        const int x0 = kPixelMargin - horizontalScrollBar()->value();
        const int first = FirstRow();
        const int rows = w_.RowCount();
        // One row past what fits is drawn, so a partly shown bottom row appears too, but never a
        // row at or past RowCount.
        const int last = std::min(rows, first + viewport()->height() / lineHeight_ + 1);
        const qint64 cursor = w_.CurrentOffset();
        const qint64 matchFirst = w_.MatchOffset();
        const qint64 matchEnd = matchFirst + w_.MatchLength();
        const QColor differs(255, 190, 190), match(255, 235, 120), cursorColour(170, 205, 255);
        const QColor offsetColour(110, 110, 110), differsText(160, 0, 0);
        auto x = [&](int column) { return x0 + column * charWidth_; };

        if (sides == 2) {
            painter.setPen(QColor(160, 160, 160));
            // The separator line runs down the middle of column 77.
            const int sx = x(SeparatorColumn()) + charWidth_ / 2;
            painter.drawLine(sx, 0, sx, viewport()->height());
        }
        QChar hex[2];
        for (int row = first; row < last; ++row) {
            const int y = (row - first) * lineHeight_;
            const qint64 base = static_cast<qint64>(row) * kBytesPerRow;
            painter.setPen(offsetColour);
            // The offset column shows eight uppercase hex digits without 0x; row 2 shows 00000020.
            painter.drawText(
                QPoint(x(0), y + ascent_),
                QString::number(base, 16).toUpper().rightJustified(kOffsetDigits, '0'));
            for (int side = 0; side < sides; ++side) {
                // ImageAt is not null here, because side stays below Sides(), which equals the
                // number of images whenever there are rows.
                const HexImage* image = w_.ImageAt(side);
                const qint64 size = image->bytes.size();
                for (int i = 0; i < kBytesPerRow; ++i) {
                    const qint64 o = base + i;
                    // A shorter image stops here, so its later columns on this row stay blank.
                    if (o >= size) break;
                    // Outside a compare no byte is marked as different.
                    const bool different = sides == 2 && w_.IsDifferent(o);
                    QColor bg;
                    // Later colours win: a differing byte inside the match shows the match colour,
                    // and the cursor byte shows the cursor colour over both.
                    if (different) bg = differs;
                    if (o >= matchFirst && o < matchEnd) bg = match;
                    if (o == cursor) bg = cursorColour;
                    if (bg.isValid()) {
                        // The hex background starts half a character before the two digits and
                        // spans three characters, so marked neighbours form one continuous band.
                        painter.fillRect(x(HexColumn(side, i)) - charWidth_ / 2, y, 3 * charWidth_,
                                         lineHeight_, bg);
                        painter.fillRect(x(TextColumn(side, i)), y, charWidth_, lineHeight_, bg);
                    }
                    const auto b = static_cast<uint8_t>(image->bytes[o]);
                    // A differing byte's text is dark red on both sides.
                    painter.setPen(different ? differsText : QColor(Qt::black));
                    // High nibble, then low: 0x4F gives '4' and 'F'.
                    hex[0] = QLatin1Char(kHexDigits[b >> 4]);
                    hex[1] = QLatin1Char(kHexDigits[b & 15]);
                    painter.drawText(QPoint(x(HexColumn(side, i)), y + ascent_), QString(hex, 2));
                    painter.drawText(QPoint(x(TextColumn(side, i)), y + ascent_),
                                     QString(TextOf(b)));
                }
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        // The click's pixel x, less the margin, plus the horizontal scroll, divided by the
        // character width gives the column. The y position divided by the line height counts rows
        // below the first row shown.
        const int column =
            (static_cast<int>(e->position().x()) - kPixelMargin + horizontalScrollBar()->value()) /
            charWidth_;
        const int row = FirstRow() + static_cast<int>(e->position().y()) / lineHeight_;
        // A hit is either hex digit of a byte or its text character; the blanks, the separator and
        // the offset column select nothing. Both sides map to the same offset because the cursor
        // is shared. A row past the end gives an offset that SetCursorFromClick rejects.
        for (int side = 0; side < Sides(); ++side)
            for (int i = 0; i < kBytesPerRow; ++i)
                if ((column >= HexColumn(side, i) && column <= HexColumn(side, i) + 1) ||
                    column == TextColumn(side, i)) {
                    w_.SetCursorFromClick(static_cast<qint64>(row) * kBytesPerRow + i);
                    return;
                }
    }

private:
    // The area is created as a child of this window, so the window outlives it.
    HexViewWindow& w_;
    // Placeholder metrics until the constructor measures the font.
    int charWidth_ = 8;
    int lineHeight_ = 16;
    int ascent_ = 12;
};

// The file is opened and its size checked before reading, so an oversized file is never loaded. It
// is then read whole, and image is filled only at the end, so on any failure image keeps what it
// held. Each reason is prefixed with the path in native separators, and only when why is not null.
bool ReadHexImage(const QString& path, HexImage& image, QString* why) {
    QFile file(path);
    auto fail = [&](const QString& reason) {
        if (why) *why = QDir::toNativeSeparators(path) + ": " + reason;
        return false;
    };
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    if (file.size() > kHexViewMaxFileSize)
        return fail(QStringLiteral("the file is %1; the view shows files up to %2")
                        .arg(Bytes(file.size()), Bytes(kHexViewMaxFileSize)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    image.name = path;
    image.bytes = std::move(bytes);
    image.fingerprint = FingerprintOf(reinterpret_cast<const uint8_t*>(image.bytes.constData()),
                                      static_cast<size_t>(image.bytes.size()));
    return true;
}

HexViewWindow::HexViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HexView");
    // With WA_QuitOnClose off, this window is not counted when Qt decides whether closing the last
    // window ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(fonts::Calibri(15));

    header_ = new QLabel(this);
    header_->setObjectName("HexHeader");
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header_->setWordWrap(true);

    goTo_ = new QLineEdit(this);
    goTo_->setObjectName("HexGoTo");
    goTo_->setPlaceholderText("offset (hex)");
    goTo_->setMaximumWidth(120);
    auto* goButton = new QPushButton("Go to", this);
    find_ = new QLineEdit(this);
    find_->setObjectName("HexFind");
    find_->setPlaceholderText("AA 55, or text");
    findMode_ = new QComboBox(this);
    findMode_->setObjectName("HexFindMode");
    findMode_->addItems({"Hex bytes", "Text"});
    auto* findButton = new QPushButton("Find next", this);
    previousDiff_ = new QPushButton("Previous difference", this);
    previousDiff_->setObjectName("HexPreviousDifference");
    nextDiff_ = new QPushButton("Next difference", this);
    nextDiff_->setObjectName("HexNextDifference");
    // No button is auto-default, so Return in the offset and find boxes is left to their
    // returnPressed handlers.
    for (auto* b : {goButton, findButton, previousDiff_, nextDiff_}) b->setAutoDefault(false);

    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel("Offset:", this));
    tools->addWidget(goTo_);
    tools->addWidget(goButton);
    tools->addSpacing(16);
    tools->addWidget(new QLabel("Find:", this));
    tools->addWidget(find_, 1);
    tools->addWidget(findMode_);
    tools->addWidget(findButton);
    tools->addSpacing(16);
    tools->addWidget(previousDiff_);
    tools->addWidget(nextDiff_);

    area_ = new HexArea(*this);
    area_->setObjectName("HexArea");

    summary_ = new QLabel(this);
    summary_->setObjectName("HexSummary");
    rangesBox_ = new QPlainTextEdit(this);
    rangesBox_->setObjectName("HexRanges");
    rangesBox_->setReadOnly(true);
    rangesBox_->setFont(fonts::CourierNew(13));
    rangesBox_->setMaximumHeight(110);
    status_ = new QLabel(this);
    status_->setObjectName("HexStatus");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header_);
    layout->addLayout(tools);
    layout->addWidget(area_, 1);
    layout->addWidget(summary_);
    layout->addWidget(rangesBox_);
    layout->addWidget(status_);

    connect(goButton, &QPushButton::clicked, this, [this] { GoTo(goTo_->text()); });
    connect(goTo_, &QLineEdit::returnPressed, this, [this] { GoTo(goTo_->text()); });
    // Mode index 1 is the Text item; index 0 searches hex bytes.
    auto find = [this] { Find(find_->text(), findMode_->currentIndex() == 1); };
    connect(findButton, &QPushButton::clicked, this, find);
    connect(find_, &QLineEdit::returnPressed, this, find);
    connect(previousDiff_, &QPushButton::clicked, this, [this] { PreviousDifference(); });
    connect(nextDiff_, &QPushButton::clicked, this, [this] { NextDifference(); });

    // Wide enough for two images side by side, where the screen allows.
    const int width = Columns(2) * area_->CharWidth() + 2 * kPixelMargin + 60;
    // The width allows for two sides, 145 columns: with 8-pixel characters that is 1160 + 12 + 60
    // = 1232 pixels.
    resize(width, 720);
    // Refresh runs with no images yet, so the header reads No image and the compare controls stay
    // hidden.
    Refresh();
}

HexViewWindow::~HexViewWindow() = default;

bool HexViewWindow::OpenFile(const QString& path, QString* why) {
    HexImage image;
    // ReadHexImage fills a local image, so a failed read leaves images_ and the view unchanged.
    if (!ReadHexImage(path, image, why)) return false;
    ShowImage(std::move(image));
    return true;
}

bool HexViewWindow::CompareFiles(const QString& first, const QString& second, QString* why) {
    HexImage a, b;
    // The second file is read only when the first succeeded, so why holds the first failure.
    if (!ReadHexImage(first, a, why) || !ReadHexImage(second, b, why)) return false;
    CompareImages(std::move(a), std::move(b));
    return true;
}

// Replaces whatever is shown, whether one image or two, and starts over through Reset.
void HexViewWindow::ShowImage(HexImage image) {
    images_.clear();
    images_.push_back(std::move(image));
    Reset();
}

void HexViewWindow::CompareImages(HexImage first, HexImage second) {
    images_.clear();
    images_.push_back(std::move(first));
    images_.push_back(std::move(second));
    Reset();
}

// Differences are computed once here, on vector copies of both images; every later query reads
// ranges_ and differingBytes_. The cursor, match and search start go back to offset 0, and the
// view scrolls to the top left.
void HexViewWindow::Reset() {
    ranges_.clear();
    differingBytes_ = 0;
    if (Comparing()) {
        ranges_ = DifferingRanges(Vector(images_[0].bytes), Vector(images_[1].bytes));
        differingBytes_ = DifferingBytes(ranges_);
    }
    cursor_ = matchOffset_ = matchLength_ = searchFrom_ = 0;
    // A view opened again for other images starts with empty boxes.
    find_->clear();
    goTo_->clear();
    status_->clear();
    area_->SetFirstRow(0);
    area_->horizontalScrollBar()->setValue(0);
    Refresh();
}

void HexViewWindow::Refresh() {
    header_->setText(HeaderText());
    QStringList titles;
    for (const auto& image : images_)
        titles << QFileInfo(image.name).fileName() + " (" + Bytes(image.bytes.size()) + ")";
    // A compare's title reads, for example, a.bin (16 bytes) | b.bin (20 bytes) - Compare.
    setWindowTitle(images_.empty() ? QStringLiteral("Hex view")
                                   : titles.join(QStringLiteral(" | ")) +
                                         (Comparing() ? " - Compare" : " - Hex view"));
    previousDiff_->setVisible(Comparing());
    nextDiff_->setVisible(Comparing());
    // The difference buttons appear only in a compare and are enabled only when it found ranges;
    // the range list is shown only in that case too.
    previousDiff_->setEnabled(!ranges_.empty());
    nextDiff_->setEnabled(!ranges_.empty());
    summary_->setVisible(Comparing());
    rangesBox_->setVisible(Comparing() && !ranges_.empty());
    summary_->setText(SummaryText());
    rangesBox_->setPlainText(RangesText());
    // This comes last because the row count and content width depend on the images just set; it
    // also repaints the viewport.
    area_->UpdateScrollBars();
}

qint64 HexViewWindow::ImageLength() const {
    qint64 n = 0;
    // Returns the length of the longest image, so in a compare the shorter one simply runs out
    // earlier.
    for (const auto& image : images_) n = std::max<qint64>(n, image.bytes.size());
    return n;
}

int HexViewWindow::RowCount() const {
    // Rounds up: 17 bytes make 2 rows, 16 make 1 and none make 0.
    return static_cast<int>((ImageLength() + kBytesPerRow - 1) / kBytesPerRow);
}

QString HexViewWindow::RowText(int row) const {
    const int sides = static_cast<int>(images_.size());
    if (row < 0 || row >= RowCount() || sides == 0) return {};
    // Starts as Columns(sides) blanks and writes characters in at the same columns the painter
    // uses, then drops trailing blanks; row 1 begins 00000010.
    QString s(Columns(sides), QLatin1Char(' '));
    const qint64 base = static_cast<qint64>(row) * kBytesPerRow;
    s.replace(0, kOffsetDigits,
              QString::number(base, 16).toUpper().rightJustified(kOffsetDigits, '0'));
    for (int side = 0; side < sides; ++side) {
        const QByteArray& bytes = images_[side].bytes;
        for (int i = 0; i < kBytesPerRow && base + i < bytes.size(); ++i) {
            const auto b = static_cast<uint8_t>(bytes[base + i]);
            s[HexColumn(side, i)] = QLatin1Char(kHexDigits[b >> 4]);
            s[HexColumn(side, i) + 1] = QLatin1Char(kHexDigits[b & 15]);
            s[TextColumn(side, i)] = TextOf(b);
        }
    }
    if (sides == 2) s[SeparatorColumn()] = QLatin1Char('|');
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

bool HexViewWindow::IsDifferent(qint64 offset) const {
    if (!Comparing() || offset < 0) return false;
    const QByteArray& a = images_[0].bytes;
    const QByteArray& b = images_[1].bytes;
    // An offset past the shorter image but within the longer one counts as different; past both,
    // it does not. With 10 and 12 bytes, offset 10 is different and offset 12 is not.
    if (offset >= a.size() || offset >= b.size()) return offset < std::max(a.size(), b.size());
    return a[offset] != b[offset];
}

int HexViewWindow::FirstVisibleRow() const { return area_->FirstRow(); }
int HexViewWindow::VisibleRows() const { return area_->VisibleRows(); }

QString HexViewWindow::HeaderText() const {
    if (images_.empty()) return QStringLiteral("No image");
    QStringList lines;
    // The First and Second labels appear only in a compare; a single image's line starts with its
    // path.
    const char* which[] = {"First: ", "Second: "};
    for (size_t i = 0; i < images_.size(); ++i) {
        const QString line = QString::fromStdString(FingerprintLine(images_[i].fingerprint));
        lines << QString(Comparing() ? which[i] : "") + QDir::toNativeSeparators(images_[i].name) +
                     " - " + line.trimmed();
    }
    return lines.join('\n');
}

QString HexViewWindow::SummaryText() const {
    if (!Comparing()) return {};
    QString text;
    // Uses the counts from the last Reset, giving for example "3 bytes differ in 2 ranges:". A
    // sentence with both sizes follows when the lengths differ.
    if (ranges_.empty())
        text = "The images are the same (" + Bytes(images_[0].bytes.size()) + ").";
    else
        text = QString::number(differingBytes_) +
               (differingBytes_ == 1 ? " byte differs" : " bytes differ") + " in " +
               QString::number(ranges_.size()) + (ranges_.size() == 1 ? " range:" : " ranges:");
    if (images_[0].bytes.size() != images_[1].bytes.size())
        text += " The first image is " + Bytes(images_[0].bytes.size()) + ", the second " +
                Bytes(images_[1].bytes.size()) + ".";
    return text;
}

QString HexViewWindow::RangesText() const {
    return QString::fromStdString(DifferingRangeLines(ranges_));
}

QString HexViewWindow::StatusText() const { return status_->text(); }

void HexViewWindow::SetStatus(const QString& text) { status_->setText(text); }

void HexViewWindow::MoveTo(qint64 offset, qint64 matchLength) {
    // matchOffset_ follows every move, but a length of 0 marks nothing. After a find, the next
    // search starts one byte past the match, so a repeated find moves on. After a go-to or a
    // click, it starts at the cursor itself, so a match there is found.
    cursor_ = offset;
    matchOffset_ = offset;
    matchLength_ = matchLength;
    searchFrom_ = matchLength > 0 ? offset + 1 : offset;
    area_->EnsureVisible(static_cast<int>(offset / kBytesPerRow));
    area_->viewport()->update();
}

void HexViewWindow::SetCursorFromClick(qint64 offset) {
    // Clicks past the longest image are ignored, and the status line is left as it was.
    if (offset < 0 || offset >= ImageLength()) return;
    MoveTo(offset, 0);
    SetStatus("Offset " + Hex(offset, 5));
}

bool HexViewWindow::GoTo(const QString& hexOffset) {
    // 1F, 0x1F and 1Fh are accepted alike, in either case.
    QString t = hexOffset.trimmed();
    if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    if (t.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) t.chop(1);
    bool ok = false;
    const qint64 offset = t.toLongLong(&ok, 16);
    // A negative value such as -10 parses but is refused here.
    if (!ok || t.isEmpty() || offset < 0) {
        SetStatus("Not an offset in hex: \"" + hexOffset + "\"");
        return false;
    }
    return GoToOffset(offset);
}

bool HexViewWindow::GoToOffset(qint64 offset) {
    // With no image, ImageLength is 0, so every offset is refused.
    if (offset < 0 || offset >= ImageLength()) {
        SetStatus(Hex(offset, 5) + " is past the end: the image is " + Bytes(ImageLength()) + ".");
        return false;
    }
    MoveTo(offset, 0);
    SetStatus("Offset " + Hex(offset, 5));
    return true;
}

bool HexViewWindow::Find(const QString& query, bool asText) {
    QByteArray needle;
    if (asText) {
        // Text is searched as its UTF-8 bytes.
        needle = query.toUtf8();
    } else if (!ParseHexBytes(query, needle)) {
        SetStatus("Not hex bytes: \"" + query + "\" (two digits a byte, as in AA 55)");
        return false;
    }
    // An empty query is reported before a missing image.
    if (needle.isEmpty() || images_.empty()) {
        SetStatus(needle.isEmpty() ? QStringLiteral("Nothing to find.")
                                   : QStringLiteral("No image."));
        return false;
    }
    const QByteArray& hay = images_[0].bytes;
    const QString what =
        asText ? "\"" + query + "\"" : QString::fromLatin1(needle.toHex(' ').toUpper());
    // Clamped so that the start handed to indexOf lies within the image.
    const qint64 from = std::clamp<qint64>(searchFrom_, 0, hay.size());
    qint64 at = hay.indexOf(needle, from);
    bool wrapped = false;
    // Only a search that did not start at 0 is repeated from the start. A single occurrence is
    // found again this way: with one match at 0x10, a second Find starts at 0x11, misses, and
    // finds 0x10 again with the note about searching from the start.
    if (at < 0 && from > 0) {
        at = hay.indexOf(needle, 0);
        wrapped = at >= 0;
    }
    if (at < 0) {
        SetStatus("Not found: " + what + (Comparing() ? " (in the first image)" : ""));
        return false;
    }
    MoveTo(at, needle.size());
    SetStatus("Found " + what + " at " + Hex(at, 5) +
              (wrapped ? " (searched again from the start)" : ""));
    return true;
}

bool HexViewWindow::NextDifference() {
    // Takes the first range, in list order, that starts strictly after the cursor; when the cursor
    // stands on a range's start, it moves to the next one.
    const auto it = std::find_if(ranges_.begin(), ranges_.end(), [&](const DifferingRange& r) {
        return static_cast<qint64>(r.first) > cursor_;
    });
    if (it == ranges_.end()) {
        SetStatus(ranges_.empty() ? QStringLiteral("The images do not differ.")
                                  : "No difference after " + Hex(cursor_, 5) + ".");
        return false;
    }
    MoveTo(static_cast<qint64>(it->first), 0);
    // Ranges are numbered from 1 by their position in the list.
    SetStatus("Difference " + QString::number(it - ranges_.begin() + 1) + " of " +
              QString::number(ranges_.size()) + ":" +
              QString::fromStdString(DifferingRangeLines({*it})).trimmed().prepend(' '));
    return true;
}

bool HexViewWindow::PreviousDifference() {
    // Walks the list backwards to the last range that starts before the cursor.
    const auto it = std::find_if(ranges_.rbegin(), ranges_.rend(), [&](const DifferingRange& r) {
        return static_cast<qint64>(r.first) < cursor_;
    });
    if (it == ranges_.rend()) {
        SetStatus(ranges_.empty() ? QStringLiteral("The images do not differ.")
                                  : "No difference before " + Hex(cursor_, 5) + ".");
        return false;
    }
    MoveTo(static_cast<qint64>(it->first), 0);
    // rend() - it counts from the front: the last range gives n of n and the first gives 1 of n.
    SetStatus("Difference " + QString::number(ranges_.rend() - it) + " of " +
              QString::number(ranges_.size()) + ":" +
              QString::fromStdString(DifferingRangeLines({*it})).trimmed().prepend(' '));
    return true;
}

}  // namespace zjig
