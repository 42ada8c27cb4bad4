// The program's version on Linux: the numbers the build compiled in.
#include "app/main_form.h"

namespace zjig {

std::string BuildProgramVersion() {
#if defined(ZJIG_VERSION_MAJOR) && defined(ZJIG_VERSION_MINOR) && defined(ZJIG_VERSION_PATCH) && \
    defined(ZJIG_VERSION_TWEAK)
    return FormatProgramVersion(ZJIG_VERSION_MAJOR, ZJIG_VERSION_MINOR, ZJIG_VERSION_PATCH,
                                ZJIG_VERSION_TWEAK);
#else
    return "NOT FOUND";
#endif
}

}  // namespace zjig
