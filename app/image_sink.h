// Where a family's read puts the image it receives, and the engine's
// confirmation of it. The engine gives the sink (today the file READ's save
// step chose, or the backup's file before a write); a family appends each
// block it receives, says in one call when its protocol has the image
// complete, and names the sink in its own error line. The sink names no file,
// so that another step can give the read another sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zjig {

struct Program;

class ImageSink {
public:
    virtual ~ImageSink() = default;
    // Appends one block. False when the sink could not take it all: it then
    // holds exactly what was appended before this call, and Where() and Why()
    // say where and why for the family's error line.
    virtual bool Append(const uint8_t* data, size_t size) = 0;
    // Where the image goes, as the family's error line names it (the path).
    virtual std::string Where() const = 0;
    // Why the last Append failed (the system's reason).
    virtual std::string Why() const = 0;
    // The read is complete: the image is made safe and checked as it was
    // kept, then the log says so: doneLine (the family's own, blue; none when
    // empty), the image's fingerprint and content lines. False: the image
    // could not be kept or read back (a red line and the reason are logged,
    // no done line); the family then ends its read as a failure.
    virtual bool Complete(const std::string& doneLine) = 0;
    // The read ends without completing: no more blocks come, what the sink
    // took stays as it is.
    virtual void Close() = 0;
    // The read ends without completing and nothing of it is kept (a device
    // the image went to is left as it is).
    virtual void Discard() = 0;
};

// The sink of the read running now (worker or window thread).
ImageSink& ReadSink(Program& p);

// The black line of an image that was written and verified: its size,
// CRC-32 and SHA-256, as a saved read's fingerprint line.
void LogVerifiedImage(Program& p, const uint8_t* data, size_t size);

}  // namespace zjig
