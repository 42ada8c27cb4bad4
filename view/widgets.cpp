#include "view/widgets.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

namespace zjig {

ShapeWidget::ShapeWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ShapeWidget::SetFill(const QColor& color) {
    if (color == fill_) return;
    fill_ = color;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill_);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min(r.width(), r.height()) / 4.0;
    painter.drawRoundedRect(r, radius, radius);
}

LineComboBox::LineComboBox(QWidget* parent) : QComboBox(parent) {
    view()->setTextElideMode(Qt::ElideNone);
    // A chosen line is shown from its start; the tooltip follows the text.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { ShowLineFromStart(); });
    connect(this, &QComboBox::editTextChanged, this, [this] { UpdateToolTip(); });
}

void LineComboBox::SetHint(const QString& hint) {
    hint_ = hint;
    UpdateToolTip();
}

void LineComboBox::ShowLineFromStart() {
    UpdateToolTip();
    // After the box has put the chosen line in its edit field (which leaves
    // the cursor, and the view, at the line's end).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QLineEdit* edit = lineEdit()) edit->setCursorPosition(0);
        },
        Qt::QueuedConnection);
}

void LineComboBox::UpdateToolTip() {
    const QString line = currentText();
    // A line the box cannot show whole is shown whole in the tooltip.
    const int room = lineEdit() ? lineEdit()->width() - 4 : width();
    const bool whole = QFontMetrics(font()).horizontalAdvance(line) <= room;
    if (whole || line.isEmpty())
        setToolTip(hint_);
    else if (hint_.isEmpty())
        setToolTip(line);
    else
        setToolTip(hint_ + "\n\n" + line);
}

int LineComboBox::DropDownWidthNeeded() const {
    const QFontMetrics fm(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    // The item's margins, the list's frame and a vertical scroll bar.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 16;
    const int frame = 2 * view()->frameWidth() + 4;
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view());
    return widest + margins + frame + scroll;
}

void LineComboBox::showPopup() {
    // The list is made as wide as its longest line before the box places
    // it, so that the box keeps it on the screen.
    const QScreen* s = screen();
    const int screenWidth = s ? s->availableGeometry().width() : DropDownWidthNeeded();
    QWidget* popup = view()->parentWidget();
    if (popup)
        popup->setMinimumWidth(std::min(std::max(width(), DropDownWidthNeeded()), screenWidth));
    QComboBox::showPopup();
    popup = view()->window();
    if (!popup || popup == window() || !s) return;
    // The whole popup, with any frame the window system gives it, on the screen.
    const QRect frame = popup->frameGeometry();
    const QRect client = popup->geometry();
    const int left = client.left() - frame.left(), right = frame.right() - client.right();
    QRect r = frame;
    const QRect area = s->availableGeometry();
    if (r.width() > area.width()) r.setWidth(area.width());
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r != frame)
        popup->setGeometry(
            r.adjusted(left, client.top() - frame.top(), -right, client.bottom() - frame.bottom()));
}

RadioGroupBox::RadioGroupBox(const QString& title, int columns, QWidget* parent)
    : QGroupBox(title, parent), columns_(columns < 1 ? 1 : columns) {
    group_.setExclusive(true);
    connect(&group_, &QButtonGroup::idClicked, this, &RadioGroupBox::itemClicked);
}

void RadioGroupBox::SetItems(const QStringList& items) {
    if (items == Items()) return;
    for (auto* b : buttons_) {
        group_.removeButton(b);
        delete b;
    }
    buttons_.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(QStringLiteral("%1_item%2").arg(objectName()).arg(i));
        group_.addButton(b, i);
        buttons_.push_back(b);
        b->show();
    }
    Place();
}

QStringList RadioGroupBox::Items() const {
    QStringList out;
    for (auto* b : buttons_) out << b->text();
    return out;
}

void RadioGroupBox::SetItemIndex(int index) {
    if (index >= 0 && index < buttons_.size()) {
        buttons_[index]->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking its checked button.
    group_.setExclusive(false);
    for (auto* b : buttons_) b->setChecked(false);
    group_.setExclusive(true);
}

int RadioGroupBox::ItemIndex() const { return group_.checkedId(); }

QRadioButton* RadioGroupBox::Button(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void RadioGroupBox::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    Place();
}

void RadioGroupBox::Place() {
    // Items fill the columns row by row below the title, as in the original frame.
    if (buttons_.isEmpty()) return;
    const int left = 8, top = 18, right = 8, bottom = 4;
    const int rows = (static_cast<int>(buttons_.size()) + columns_ - 1) / columns_;
    const int colWidth = (width() - left - right) / columns_;
    const int rowHeight = std::max(1, (height() - top - bottom) / rows);
    for (int i = 0; i < buttons_.size(); ++i) {
        const int col = i % columns_, row = i / columns_;
        buttons_[i]->setGeometry(left + col * colWidth, top + row * rowHeight, colWidth, rowHeight);
    }
}

}  // namespace zjig
