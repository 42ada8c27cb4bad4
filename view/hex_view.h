// The hex view: what is in an image file, or two images side by side with
// the bytes where they differ marked. Each row shows its offset, 16 bytes in
// hex and the same 16 bytes as text (a byte outside 20h..7Eh as '.'); a
// second image takes the same columns again to the right of a '|'. Only the
// rows on screen are drawn, so an image of any size scrolls at once.
//
// The window's controls: go to an offset (hex), find bytes (hex, "AA 55") or
// text from the current position (wrapping to the start), and in a compare
// the previous and next difference and the list of differing ranges. Its
// header names each image with its size, CRC32 and SHA-256.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "app/fingerprint.h"
#include "app/image_compare.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zjig {

class HexArea;

// One image the view shows.
struct HexImage {
    QString name;  // the file's path (or a name given with the bytes)
    QByteArray bytes;
    ImageFingerprint fingerprint;
};

// Files larger than this are not opened (a chip image is far smaller).
inline constexpr qint64 kHexViewMaxFileSize = 256LL * 1024 * 1024;

class HexViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit HexViewWindow(QWidget* parent = nullptr);
    ~HexViewWindow() override;

    // Shows one file. False when it cannot be read (why receives the reason);
    // the window then keeps what it showed.
    bool OpenFile(const QString& path, QString* why = nullptr);
    // Shows two files, the second to the right of the first.
    bool CompareFiles(const QString& first, const QString& second, QString* why = nullptr);
    // The same for images already in memory.
    void ShowImage(HexImage image);
    void CompareImages(HexImage first, HexImage second);

    // What the window shows.
    bool Comparing() const { return images_.size() == 2; }
    const std::vector<HexImage>& Images() const { return images_; }
    int RowCount() const;
    // A row's text as drawn (offset, hex and text columns of each image,
    // without trailing blanks); a short image leaves its columns blank.
    QString RowText(int row) const;
    // The byte at offset differs between the two images (one of them has no
    // byte there, or another value). False when not comparing.
    bool IsDifferent(qint64 offset) const;
    const std::vector<DifferingRange>& Differences() const { return ranges_; }
    size_t DifferingByteCount() const { return differingBytes_; }
    // The offset of the cursor (the byte last gone to, found or clicked).
    qint64 CurrentOffset() const { return cursor_; }
    // The bytes the last find matched (length 0: none).
    qint64 MatchOffset() const { return matchOffset_; }
    qint64 MatchLength() const { return matchLength_; }
    int FirstVisibleRow() const;
    int VisibleRows() const;
    QString HeaderText() const;
    QString SummaryText() const;
    QString RangesText() const;
    QString StatusText() const;

    // The controls' actions. Each says what happened in the status line;
    // false: nothing moved.
    bool GoTo(const QString& hexOffset);
    bool GoToOffset(qint64 offset);
    // The next occurrence from the current position (a repeated find goes on
    // past the last match), wrapping to the start; in a compare it searches
    // the first image.
    bool Find(const QString& query, bool asText);
    bool NextDifference();
    bool PreviousDifference();

    // For the painter.
    const HexImage* ImageAt(int index) const {
        return index < static_cast<int>(images_.size()) ? &images_[index] : nullptr;
    }
    qint64 ImageLength() const;
    // A click on the byte at offset.
    void SetCursorFromClick(qint64 offset);

private:
    void Reset();
    void Refresh();
    void SetStatus(const QString& text);
    void MoveTo(qint64 offset, qint64 matchLength);

    std::vector<HexImage> images_;
    std::vector<DifferingRange> ranges_;
    size_t differingBytes_ = 0;
    qint64 cursor_ = 0;
    qint64 matchOffset_ = 0;
    qint64 matchLength_ = 0;
    // Where the next find starts.
    qint64 searchFrom_ = 0;

    HexArea* area_ = nullptr;
    QLabel* header_ = nullptr;
    QLineEdit* goTo_ = nullptr;
    QLineEdit* find_ = nullptr;
    QComboBox* findMode_ = nullptr;
    QPushButton* previousDiff_ = nullptr;
    QPushButton* nextDiff_ = nullptr;
    QLabel* summary_ = nullptr;
    QPlainTextEdit* rangesBox_ = nullptr;
    QLabel* status_ = nullptr;
};

// Reads a whole file for the view: false (why set) when it cannot be read or
// is larger than kHexViewMaxFileSize.
bool ReadHexImage(const QString& path, HexImage& image, QString* why);

}  // namespace zjig
