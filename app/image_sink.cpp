#include "app/image_sink.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/fingerprint.h"
#include "app/image_files.h"
#include "app/program.h"
#include "app/utf8_path.h"

namespace zjig {

namespace {

// The sink the engine backs with the file READ's save step opened
// (ImageFiles::ImageFile).
class SavedFileSink final : public ImageSink {
public:
    explicit SavedFileSink(Program& p) : p_(p) {}

    bool Append(const uint8_t* data, size_t size) override {
        if (WriteImageFile(p_, data, size)) return true;
        why_ = std::strerror(errno);
        return false;
    }
    std::string Where() const override { return p_.files.ImageFileName; }
    std::string Why() const override { return why_; }
    bool Complete(const std::string& doneLine) override { return ConfirmSavedImage(p_, doneLine); }
    void Close() override { CloseImageFile(p_); }
    void Discard() override {
        CloseImageFile(p_);
        // A regular file only: a device the image went to is left as it is.
        std::error_code ec;
        const std::filesystem::path path = PathFromUtf8(p_.files.ImageFileName);
        if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    }

private:
    Program& p_;
    std::string why_;  // the read's own, one thread at a time
};

const Program::StateKey kReadSinkKey{"image sink"};

}  // namespace

ImageSink& ReadSink(Program& p) {
    // Held as ImageSink, so that the pointer kept is the base's.
    const auto make = [&p] {
        return std::shared_ptr<ImageSink>(std::make_shared<SavedFileSink>(p));
    };
    return *static_cast<ImageSink*>(p.Attachment(kReadSinkKey, make).get());
}

void LogVerifiedImage(Program& p, const uint8_t* data, size_t size) {
    LogImageFingerprint(p, data, size);
}

}  // namespace zjig
