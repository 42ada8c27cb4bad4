// Small widgets the windows share: a filled shape and a radio group whose
// items and chosen item come from the form model.
#pragma once

#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

namespace zjig {

// A rectangle with rounded corners, a black outline and a fill colour.
class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    explicit ShapeWidget(QWidget* parent = nullptr);
    void SetFill(const QColor& color);
    QColor Fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_{Qt::white};
};

// A list box whose lines must be read whole (motherboard lines with their
// contact numbers): the drop-down list is as wide as its longest line
// (within the screen) and never shortens a line; the closed box shows its
// line from the start; the tooltip holds the hint and, when the box cannot
// show the line whole, the whole line.
class LineComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LineComboBox(QWidget* parent = nullptr);
    // The hint shown above the whole line in the tooltip.
    void SetHint(const QString& hint);
    // The width the drop-down list needs to show every line whole.
    int DropDownWidthNeeded() const;
    void showPopup() override;
    // Shows the line from its start (after the program set it).
    void ShowLineFromStart();

private:
    void UpdateToolTip();
    QString hint_;
};

// A frame with radio buttons in columns; no item chosen is a valid state.
class RadioGroupBox : public QGroupBox {
    Q_OBJECT
public:
    RadioGroupBox(const QString& title, int columns, QWidget* parent = nullptr);
    void SetItems(const QStringList& items);
    QStringList Items() const;
    // -1: no item chosen.
    void SetItemIndex(int index);
    int ItemIndex() const;
    QRadioButton* Button(int index) const;

signals:
    // The user chose an item.
    void itemClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Place();
    int columns_;
    QButtonGroup group_;
    QList<QRadioButton*> buttons_;
};

}  // namespace zjig
