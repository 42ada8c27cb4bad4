/*
 * Carries the engine's changes into the Qt widgets and the widgets' needs back to the engine.
 * Calls from any thread (log entries, gauge state, control names, keyboard pairs and options) are
 * stored under m_ and post at most one flush through Schedule; on the window thread FlushPosted
 * swaps everything pending out at once, refreshes the named controls from the form model, forwards
 * keyboard events and writes log entries in timed slices, continuing from a zero-interval timer.
 * Widgets are registered by name with flags picking which parts of ControlState they mirror.
 * Dialogs and questions flush first so the log is current; ErrorBox and OpenUrl move themselves to
 * the window thread.
 */
#include "view/qt_ui_port.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

#include <cstdio>

#include "view/fonts.h"
#include "view/gauge.h"
#include "app/main_form.h"
#include "keyboard/keyboard_layout.h"
#include "view/keyboard_window.h"
#include "app/program.h"
#include "view/widgets.h"

namespace zjig {

namespace {

// Entries inserted in one edit block, and the time one posted flush may
// spend on the log before it lets the window handle its other events.
constexpr size_t kEntriesPerBlock = 512;
constexpr int kLogBudgetMs = 20;

// Engine text is UTF-8; passing the size keeps embedded zero bytes.
QString FromEngine(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A list item (a line of a motherboard list, which is 8-bit text): UTF-8
// when it is valid UTF-8, otherwise byte for byte, each byte one character
// (Latin-1), never replacement characters.
QString FromListItem(const std::string& s) {
    // Stateless decodes this string alone, and hasError reports any invalid sequence; e.g. a lone
    // byte 0xE9 is invalid UTF-8 and becomes the Latin-1 character é.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Used for widgets registered with kByKind. The order matters: a top-level window is checked first
// (title and visibility only), and QCheckBox before QAbstractButton because a check box is also an
// abstract button.
unsigned KindFlags(const QWidget* w) {
    using namespace mirror;
    if (w->isWindow()) return kVisible | kText;
    if (qobject_cast<const ShapeWidget*>(w)) return kColor;
    if (qobject_cast<const QComboBox*>(w)) return kEnabled | kVisible | kItems;
    if (qobject_cast<const RadioGroupBox*>(w)) return kEnabled | kVisible | kItems;
    if (qobject_cast<const QCheckBox*>(w)) return kEnabled | kVisible | kChecked | kText;
    if (qobject_cast<const QAbstractButton*>(w)) return kEnabled | kVisible | kText;
    if (qobject_cast<const QLabel*>(w)) return kEnabled | kVisible | kText;
    if (qobject_cast<const QGroupBox*>(w)) return kEnabled | kVisible | kText;
    return kEnabled | kVisible;
}

QStringList ToQStringList(const std::vector<std::string>& items) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& s : items) out << FromListItem(s);
    return out;
}

// The items are replaced only when they differ, so an unchanged list keeps its selection and is
// not cleared and refilled.
void RefreshCombo(QComboBox* combo, const ControlState& c) {
    const QStringList items = ToQStringList(c.items);
    QStringList current;
    for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
    if (current != items) {
        combo->clear();
        combo->addItems(items);
    }
    bool changed = false;
    // An index outside the list becomes -1, e.g. 5 with 3 items clears the selection.
    const int index = c.itemIndex >= 0 && c.itemIndex < combo->count() ? c.itemIndex : -1;
    if (combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
        changed = true;
    }
    // An editable box shows the model's text, which may differ from the text of the selected item.
    if (combo->isEditable()) {
        const QString text = FromListItem(c.text);
        if (combo->currentText() != text) {
            combo->setEditText(text);
            changed = true;
        }
    }
    // A line the program chose is shown from its start.
    if (auto* lines = qobject_cast<LineComboBox*>(combo); lines && changed)
        lines->ShowLineFromStart();
}

}  // namespace

// The engine's filter alternates descriptions and patterns, "desc|patterns|desc|patterns"; a
// trailing part without a partner is ignored. E.g. "BIN file (*.bin)|*.bin|All|*.*" gives "BIN
// file (*.bin)" and "All (*)".
QStringList NameFiltersFromDialogFilter(const std::string& filter) {
    const QStringList parts = FromEngine(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Several patterns are separated by ';' in the engine's form and by
        // spaces in Qt's; "*.*" means every file.
        QStringList raw = parts[i + 1].split(';', Qt::SkipEmptyParts);
        QStringList patterns;
        for (const auto& r : raw) {
            const QString p = r.trimmed();
            if (!p.isEmpty()) patterns << (p == "*.*" ? QStringLiteral("*") : p);
        }
        const QString pattern = patterns.isEmpty() ? QStringLiteral("*") : patterns.join(' ');
        // A description that already names its patterns ("BIN file (*.bin)")
        // keeps its text without them; Qt reads the patterns from the brackets.
        QString desc = parts[i].trimmed();
        for (auto& r : raw) r = r.trimmed();
        const QString own = "(" + raw.join(' ') + ")";
        // The comparison uses the engine's patterns as written ("*.*", not "*"), trimmed; in the
        // example "(*.bin)" is cut and "BIN file" remains.
        if (desc.endsWith(own)) desc = desc.left(desc.size() - own.size()).trimmed();
        out << (desc.isEmpty() ? pattern : desc) + " (" + pattern + ")";
    }
    // No complete pair at all still gives the dialog one filter.
    if (out.isEmpty()) out << QStringLiteral("All files (*)");
    return out;
}

QtUiPort::QtUiPort(QObject* parent) : QObject(parent) {
    // A single-shot zero-interval timer fires after the events already waiting, which gives input
    // and painting a turn between log slices.
    continue_.setSingleShot(true);
    continue_.setInterval(0);
    connect(&continue_, &QTimer::timeout, this, [this] { FlushPosted(); });
}

QtUiPort::~QtUiPort() = default;

bool QtUiPort::OnWindowThread() const { return QThread::currentThread() == thread(); }

void QtUiPort::SetLogView(QPlainTextEdit* view) { log_ = view; }

// A gauge set after changes have arrived starts from the current state, not from blank.
void QtUiPort::SetGauge(GaugeWidget* gauge) {
    gauge_ = gauge;
    if (gauge_ && program_) gauge_->SetState(program_->gauge.Get());
}

void QtUiPort::SetKeyboardWindow(KeyboardWindow* window) { keyboard_ = window; }

// Registering a name again replaces its widget and flags; Refresh skips an entry whose widget
// pointer reads null.
void QtUiPort::Register(const std::string& name, QWidget* widget, unsigned mirrorFlags) {
    widgets_[name] = Registered{widget, mirrorFlags};
}

QWidget* QtUiPort::Widget(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second.widget.data();
}

void QtUiPort::RefreshAll() {
    for (const auto& [name, reg] : widgets_) Refresh(name, reg);
    if (gauge_ && program_) gauge_->SetState(program_->gauge.Get());
}

// ---- calls from any thread ----

void QtUiPort::Schedule() {
    // Only the first caller since the last flush posts one; later callers rely on that flush,
    // which takes all pending changes.
    if (flushPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { FlushPosted(); }, Qt::QueuedConnection);
}

void QtUiPort::AppendLog(const std::string& text, Rgb color) {
    {
        std::lock_guard lock(m_);
        pendingLog_.push_back(Entry{text, color});
    }
    Schedule();
}

// On the window thread the clear is done at once, backlog included. From another thread pending
// entries are dropped and the clear is flagged; entries appended after this call survive, because
// TakePending clears before appending.
void QtUiPort::ClearLog() {
    if (OnWindowThread()) {
        // Everything appended before the clear goes with it.
        {
            std::lock_guard lock(m_);
            pendingLog_.clear();
            pendingClear_ = false;
        }
        backlog_.clear();
        if (log_) log_->clear();
        return;
    }
    {
        std::lock_guard lock(m_);
        pendingLog_.clear();
        pendingClear_ = true;
    }
    Schedule();
}

void QtUiPort::GaugeChanged(const GaugeState& state) {
    {
        std::lock_guard lock(m_);
        // Only the latest gauge state is kept; intermediate ones are never shown.
        pendingGauge_ = state;
    }
    Schedule();
}

void QtUiPort::ControlChanged(const std::string& name) {
    {
        std::lock_guard lock(m_);
        // A set collapses repeats: a control changed many times is refreshed once, from the
        // model's state at refresh time.
        pendingControls_.insert(name);
    }
    Schedule();
}

void QtUiPort::KeyboardPairChanged(KeyboardPair pair, Rgb color) {
    // Invalid pairs are dropped; the map keeps the latest colour per pair number and hands them
    // over in number order.
    if (!KeyboardPairValid(pair.i, pair.j)) return;
    {
        std::lock_guard lock(m_);
        pendingPairs_[KeyboardPairNumber(pair.i, pair.j)] = {pair, color};
    }
    Schedule();
}

void QtUiPort::KeyboardTestShown(bool shown) {
    {
        std::lock_guard lock(m_);
        pendingKeyboardShown_ = shown;
    }
    Schedule();
}

void QtUiPort::KeyboardOptionsChanged(const KeyboardOptions& options) {
    {
        std::lock_guard lock(m_);
        pendingKeyboardOptions_ = options;
    }
    Schedule();
}

// ---- window thread ----

void QtUiPort::TakePending() {
    // Everything is swapped out under the lock and applied after it is released, so engine threads
    // are not held while widgets update.
    std::vector<Entry> log;
    bool clear = false;
    std::optional<GaugeState> gauge;
    std::set<std::string> controls;
    std::map<int, std::pair<KeyboardPair, Rgb>> pairs;
    std::optional<KeyboardOptions> keyboardOptions;
    std::optional<bool> keyboardShown;
    {
        std::lock_guard lock(m_);
        log.swap(pendingLog_);
        clear = pendingClear_;
        pendingClear_ = false;
        gauge.swap(pendingGauge_);
        controls.swap(pendingControls_);
        pairs.swap(pendingPairs_);
        keyboardOptions.swap(pendingKeyboardOptions_);
        keyboardShown.swap(pendingKeyboardShown_);
    }
    // The clear comes before the new entries are appended, so entries that followed the clear
    // remain.
    if (clear) {
        backlog_.clear();
        if (log_) log_->clear();
    }
    for (auto& e : log) backlog_.push_back(std::move(e));
    ShowControls(controls);
    // Without a keyboard window its events are taken and dropped.
    if (keyboard_) {
        for (const auto& [number, change] : pairs) keyboard_->ShowPair(change.first, change.second);
        if (keyboardOptions) keyboard_->ShowOptions(*keyboardOptions);
        if (keyboardShown) keyboard_->ShowTest(*keyboardShown);
    }
    if (gauge && gauge_) gauge_->SetState(*gauge);
}

void QtUiPort::FlushPosted() {
    TakePending();
    ShowLog(kLogBudgetMs);
    if (!backlog_.empty()) {
        // What did not fit in the budget follows from a timer, in turn with
        // the window's other timers, input and painting. Until then new
        // entries need no flush of their own.
        continue_.start();
        return;
    }
    // Changes stored after TakePending but before this reset found the flag set and posted
    // nothing; the check below picks them up.
    flushPosted_ = false;
    // Whatever came after TakePending found a flush under way and posted none.
    bool more = false;
    {
        std::lock_guard lock(m_);
        more = !pendingLog_.empty() || pendingClear_ || pendingGauge_ ||
               !pendingControls_.empty() || !pendingPairs_.empty() || pendingKeyboardOptions_ ||
               pendingKeyboardShown_;
    }
    if (more) Schedule();
}

// Takes and shows everything with no time limit, leaving flushPosted_ as it is, for callers that
// need the window current right now.
void QtUiPort::Flush() {
    TakePending();
    ShowLog(-1);
}

void QtUiPort::ShowControls(const std::set<std::string>& names) {
    for (const auto& name : names) {
        auto it = widgets_.find(name);
        if (it != widgets_.end()) Refresh(name, it->second);
    }
}

void QtUiPort::ShowLog(int budgetMs) {
    if (backlog_.empty()) return;
    // With no view the entries still count as shown and are dropped.
    if (!log_) {
        entriesShown_ += static_cast<long long>(backlog_.size());
        backlog_.clear();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QTextDocument* doc = log_->document();
    QTextCursor cursor(doc);
    while (!backlog_.empty()) {
        // Each block starts at the end, since the user may have moved the caret in between.
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        size_t n = 0;
        while (!backlog_.empty() && n < kEntriesPerBlock) {
            // Consecutive entries of one colour go in as one run.
            const Rgb color = backlog_.front().color;
            std::string run;
            // Consecutive entries of one colour are joined, e.g. three black entries then one red
            // make two insertions; n counts entries, so a block ends after 512.
            while (!backlog_.empty() && backlog_.front().color == color && n < kEntriesPerBlock) {
                run += backlog_.front().text;
                backlog_.pop_front();
                ++n;
            }
            QTextCharFormat format;
            format.setForeground(fonts::ToQColor(color));
            cursor.insertText(FromEngine(run), format);
        }
        cursor.endEditBlock();
        entriesShown_ += static_cast<long long>(n);
        // The budget is checked only between blocks, so a slice can exceed it by one block; a
        // negative budget (Flush) writes everything.
        if (budgetMs >= 0 && timer.elapsed() >= budgetMs) break;
    }
    // The caret stands after the last entry and the view follows it.
    cursor.movePosition(QTextCursor::End);
    log_->setTextCursor(cursor);
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    // Focus goes to the log only while it is visible.
    if (log_->isVisible()) log_->setFocus();
}

void QtUiPort::Refresh(const std::string& name, const Registered& reg) {
    using namespace mirror;
    QWidget* w = reg.widget.data();
    // A name the form model does not know leaves the widget untouched.
    if (!w || !program_ || !program_->form.Has(name)) return;
    const ControlState c = program_->form.Get(name);
    const unsigned f = reg.flags == kByKind ? KindFlags(w) : reg.flags;
    // Signals are blocked while the widget is set, so setting an index, a check or a text never
    // runs the control's handlers.
    const QSignalBlocker block(w);

    if (w->isWindow()) {
        // An empty text leaves the current title.
        if ((f & kText) && !c.text.empty()) w->setWindowTitle(FromEngine(c.text));
        if (f & kVisible) {
            if (c.visible && !w->isVisible()) {
                w->show();
                // The offscreen platform has no real windows to raise.
                if (QGuiApplication::platformName() != "offscreen") w->raise();
            } else if (!c.visible && w->isVisible()) {
                w->hide();
            }
        }
        return;
    }
    if (f & kEnabled) w->setEnabled(c.enabled);
    if (f & kVisible) {
        // isHidden reflects an explicit hide, so raise and focus happen only when a hidden widget
        // is shown again.
        const bool wasHidden = w->isHidden();
        w->setVisible(c.visible);
        if (c.visible && wasHidden) {
            w->raise();
            // The log takes the keyboard focus when it is shown again.
            if (qobject_cast<QPlainTextEdit*>(w)) w->setFocus();
        }
    }
    // The dispatch follows KindFlags' order: a check box is handled before the general button
    // case.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (f & kItems) RefreshCombo(combo, c);
    } else if (auto* radio = qobject_cast<RadioGroupBox*>(w)) {
        if (f & kItems) {
            radio->SetItems(ToQStringList(c.items));
            radio->SetItemIndex(c.itemIndex);
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (f & kChecked) check->setChecked(c.checked);
        if (f & kText) check->setText(FromEngine(c.text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (f & kChecked) button->setChecked(c.checked);
        if (f & kText) button->setText(FromEngine(c.text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (f & kText) label->setText(FromEngine(c.text));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (f & kText) group->setTitle(FromEngine(c.text));
    } else if (auto* shape = qobject_cast<ShapeWidget*>(w)) {
        if (f & kColor) shape->SetFill(fonts::ToQColor(c.color));
    }
}

// Catches every exception; the standard ones report what(), anything else a fixed text, and both
// end in ErrorBox.
void QtUiPort::RunHandler(const std::function<void()>& handler) {
    QString error;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown exception.");
    }
    ErrorBox(error.toStdString());
}

std::optional<std::string> QtUiPort::FileDialog(const FileDialogRequest& request, bool save) {
    if (!OnWindowThread()) {
        // Dialogs belong to the window thread. Waiting for one from elsewhere
        // could hang the caller; it is treated as cancelled.
        std::fprintf(stderr, "File dialog \"%s\" asked for outside the window thread: cancelled.\n",
                     request.title.c_str());
        return std::nullopt;
    }
    // Pending log entries and control changes appear before the modal dialog blocks the window
    // thread.
    Flush();
    QFileDialog dialog(dialogParent_, FromEngine(request.title));
    dialog.setObjectName(save ? "SaveDialog" : "OpenDialog");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Overwrite confirmation stays on for the save dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setNameFilters(NameFiltersFromDialogFilter(request.filter));
    QString ext = FromEngine(request.defaultExt);
    // ".bin" becomes "bin", the form setDefaultSuffix expects.
    if (ext.startsWith('.')) ext.remove(0, 1);
    if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
    // READ's save and WRITE's open each start in the folder last used for
    // them, else the data folder.
    const char* kind = save ? folder_kinds::kSavedRead : folder_kinds::kWriteOpen;
    const QString dataFolder =
        program_ ? QString::fromStdWString(program_->dataDir.wstring()) : QString();
    dialog.setDirectory(folders.StartFolder(kind, dataFolder));
    if (!request.initialName.empty()) dialog.selectFile(FromEngine(request.initialName));
    // The loop repeats only after the read-only warning; a cancel or an empty choice returns
    // nullopt.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
        QString chosen = files.first();
        // A device (/dev/...) is named as it is: no default suffix added.
        if (!ext.isEmpty() && chosen.startsWith("/dev/") && chosen.endsWith("." + ext) &&
            !QFileInfo::exists(chosen))
            chosen.chop(ext.size() + 1);
        const QFileInfo info(chosen);
        if (save && info.exists() && !info.isWritable()) {
            // The save dialog does not return a read-only file: the user chooses again.
            QMessageBox::warning(&dialog, dialog.windowTitle(),
                                 chosen + "\nThis file is read-only.\nChoose another file name.");
            continue;
        }
        // Only an accepted file is remembered for the next dialog of the same kind.
        folders.RememberFolderOf(kind, chosen);
        // The system's own way of writing it (backslashes on Windows), as
        // the log shows every other path.
        return QDir::toNativeSeparators(chosen).toStdString();
    }
}

std::optional<std::string> QtUiPort::ChooseSaveFile(const FileDialogRequest& request) {
    return FileDialog(request, true);
}

std::optional<std::string> QtUiPort::ChooseOpenFile(const FileDialogRequest& request) {
    return FileDialog(request, false);
}

void QtUiPort::ErrorBox(const std::string& text) {
    if (!OnWindowThread()) {
        // From another thread the box is queued and this call returns at once, without waiting for
        // the user.
        QMetaObject::invokeMethod(
            this, [this, text] { ErrorBox(text); }, Qt::QueuedConnection);
        return;
    }
    Flush();
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle), FromEngine(text),
                    QMessageBox::Ok, dialogParent_);
    box.setObjectName("ErrorBox");
    box.exec();
}

bool QtUiPort::AskYesNo(const std::string& question) {
    Flush();
    // A set questionAnswerer answers instead of the box.
    if (questionAnswerer) return questionAnswerer(question);
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle), FromEngine(question),
                    QMessageBox::Yes | QMessageBox::No, dialogParent_);
    box.setObjectName("QuestionBox");
    // No is both the default and the Escape answer, so Enter or Escape alone never answers yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtUiPort::WaitForWorker(const std::function<bool(std::chrono::milliseconds)>& idle) {
    // An already idle worker returns at once, without a nested loop or a flush.
    if (idle(std::chrono::milliseconds(0))) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (idle(std::chrono::milliseconds(0))) loop.quit();
    });
    poll.start();
    // The nested loop polls idle every 10 ms and skips user input, so clicks and keys wait while
    // timers, painting and the port's flushes still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Whatever the worker logged up to the end is shown before returning.
    Flush();
}

void QtUiPort::OpenUrl(const std::string& url) {
    if (!OnWindowThread()) {
        // From another thread the call is queued to the window thread and returns at once.
        QMetaObject::invokeMethod(
            this, [this, url] { OpenUrl(url); }, Qt::QueuedConnection);
        return;
    }
    const QString address = FromEngine(url);
    // A set urlOpener takes the address instead of the desktop's handler.
    if (urlOpener)
        urlOpener(address);
    else
        QDesktopServices::openUrl(QUrl(address));
}

}  // namespace zjig
