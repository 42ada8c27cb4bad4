/*
 * Finds the per-user folders on Linux from the environment and from where the running program
 * lies. The Choose functions only decide: they take the environment values as arguments, while
 * DefaultDataDir, UserSettingsFile and RecordDir read them with getenv and pass them in. Each XDG
 * variable counts only when it holds an absolute path; otherwise the folder goes under the home
 * folder, which is $HOME or else the user's entry in the password database. A program run from a
 * build tree keeps its data beside the executable.
 */
#include "launch/data_dir_posix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "launch/data_folder.h"
#include "launch/options.h"
#include "launch/user_settings.h"

namespace zjig {

namespace {

// $HOME, else the user's home folder from the password database.
std::string HomeFolder(const std::optional<std::string>& home) {
    // An unset $HOME and an empty one are treated alike; when the password database gives nothing
    // either, the result is empty and the callers' paths become relative, such as
    // ".local/share/zoltrav-jig".
    std::string h = home ? *home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    return h;
}

}  // namespace

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    // On Linux /proc/self/exe links to the running executable; when it cannot be read, the working
    // folder is used instead, and an empty path if that fails too.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool RunsInstalled(const std::filesystem::path& executableDir,
                   const std::filesystem::path& installBinDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical resolves links and ".." so that two spellings of one folder compare equal;
    // on an error the path is compared as given.
    const fs::path exe = fs::weakly_canonical(executableDir, ec);
    const fs::path& here = ec ? executableDir : exe;
    if (!installBinDir.empty()) {
        std::error_code ec2;
        const fs::path bin = fs::weakly_canonical(installBinDir, ec2);
        if ((ec2 ? installBinDir : bin) == here) return true;
    }
    // A package built with another prefix than the one compiled in: the
    // system's folders never hold a build tree's example list.
    const std::string text = here.string();
    // rfind from position 0 can only match at the start, so this is a prefix test: "/usr/bin"
    // passes, "/opt/usr/bin" does not.
    const bool underUsr = text.rfind("/usr/", 0) == 0;
    return underUsr && !fs::exists(here / "MB connection ENE.txt", ec);
}

std::filesystem::path ChooseDataDir(const DataDirInputs& in) {
    if (in.option) return *in.option;
    // The option wins over everything; a build tree keeps its data beside the executable even when
    // XDG variables are set.
    if (!RunsInstalled(in.executableDir, in.installBinDir)) return in.executableDir;
    // A relative $XDG_DATA_HOME is invalid and ignored, as an empty one.
    if (in.xdgDataHome && !in.xdgDataHome->empty() && in.xdgDataHome->front() == '/')
        return std::filesystem::path(*in.xdgDataHome) / "zoltrav-jig";
    return std::filesystem::path(HomeFolder(in.home)) / ".local" / "share" / "zoltrav-jig";
}

std::filesystem::path DefaultDataDir() {
    DataDirInputs in;
    in.executableDir = ExecutableDir();
#ifdef ZJIG_INSTALL_BINDIR
    in.installBinDir = ZJIG_INSTALL_BINDIR;
#endif
    if (const char* x = std::getenv("XDG_DATA_HOME")) in.xdgDataHome = x;
    if (const char* h = std::getenv("HOME")) in.home = h;
    return ChooseDataDir(in);
}

std::filesystem::path ChooseRecordDir(const std::optional<std::string>& xdgStateHome,
                                      const std::optional<std::string>& home) {
    // A relative $XDG_STATE_HOME is invalid and ignored, as an empty one.
    if (xdgStateHome && !xdgStateHome->empty() && xdgStateHome->front() == '/')
        return std::filesystem::path(*xdgStateHome) / "zoltrav-jig" / "log";
    return std::filesystem::path(HomeFolder(home)) / ".local" / "state" / "zoltrav-jig" / "log";
}

std::filesystem::path ChooseSettingsFile(const std::optional<std::string>& xdgConfigHome,
                                         const std::optional<std::string>& home) {
    // A relative $XDG_CONFIG_HOME is invalid and ignored, as an empty one.
    if (xdgConfigHome && !xdgConfigHome->empty() && xdgConfigHome->front() == '/')
        return std::filesystem::path(*xdgConfigHome) / "zoltrav-jig" / "settings.txt";
    return std::filesystem::path(HomeFolder(home)) / ".config" / "zoltrav-jig" / "settings.txt";
}

std::filesystem::path UserSettingsFile() {
    std::optional<std::string> x, h;
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) x = v;
    if (const char* v = std::getenv("HOME")) h = v;
    return ChooseSettingsFile(x, h);
}

std::filesystem::path RecordDir() {
    std::optional<std::string> x, h;
    if (const char* v = std::getenv("XDG_STATE_HOME")) x = v;
    if (const char* v = std::getenv("HOME")) h = v;
    return ChooseRecordDir(x, h);
}

}  // namespace zjig
