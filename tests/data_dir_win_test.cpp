// The data folder and the user's folders on Windows: the installed program
// keeps its data in %LOCALAPPDATA%\zoltrav-jig, and folders and file names
// outside ASCII (a Cyrillic user name, data folder and image name) work.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/fingerprint.h"
#include "app/utf8_path.h"
#include "launch/data_dir_win.h"
#include "sim/ene/sim_ene.h"
#include "tests/support/cli_process.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

TEST(WindowsDataDir, OptionThenInstalledThenBesideTheProgram) {
    TempDir installed;
    installed.Write(kUninstallerName, std::string("MZ"));
    TempDir portable;
    const fs::path local = "C:\\Users\\tech\\AppData\\Local";
    const struct {
        const char* name;
        WindowsDataDirInputs in;
        fs::path want;
    } cases[] = {
        {"--data-dir wins", {fs::path("D:\\lists"), installed.Path(), local}, "D:\\lists"},
        {"installed", {std::nullopt, installed.Path(), local}, local / "zoltrav-jig"},
        {"installed, no LOCALAPPDATA",
         {std::nullopt, installed.Path(), std::nullopt},
         installed.Path()},
        {"installed, empty LOCALAPPDATA",
         {std::nullopt, installed.Path(), fs::path()},
         installed.Path()},
        {"portable zip or build folder", {std::nullopt, portable.Path(), local}, portable.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseWindowsDataDir(c.in), c.want);
    }
}

// %LOCALAPPDATA% for the programs this test starts, restored afterwards.
class LocalAppDataSetTo {
public:
    explicit LocalAppDataSetTo(const fs::path& folder) {
        if (const wchar_t* v = _wgetenv(L"LOCALAPPDATA")) old_ = v;
        _wputenv_s(L"LOCALAPPDATA", folder.c_str());
    }
    ~LocalAppDataSetTo() { _wputenv_s(L"LOCALAPPDATA", old_.c_str()); }

private:
    std::wstring old_;
};

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
    return files;
}

// A technician whose user name is Cyrillic keeps the JIG's lists in a
// Cyrillic folder and names the image in Cyrillic: the read saves it, the
// write reads the chip into a backup in that folder first and then writes
// the image, and the record lands in the user's %LOCALAPPDATA%.
TEST(NonAsciiFolders, ReadWriteBackupAndRecord) {
    TempDir dir;
    const fs::path local = dir.Path() / PathFromUtf8("Пользователь") / "AppData" / "Local";
    const fs::path data = dir.Path() / PathFromUtf8("Данные ремонта");
    fs::create_directories(local);
    fs::create_directories(data);
    for (const char* name : {"MB connection ENE.txt"})
        fs::copy_file(fs::path(ZJIG_SOURCE_DIR) / "data" / name, data / name);
    const LocalAppDataSetTo user(local);

    const fs::path image = data / PathFromUtf8("Образ KB9012.bin");
    const std::vector<std::string> board = {"--board", "LA-8681P", "--cable", "30"};
    auto run = [&](const char* action) {
        std::vector<std::string> args = {"--simulate", "--data-dir", Utf8Of(data),
                                         "ene",        action,       Utf8Of(image)};
        args.insert(args.end(), board.begin(), board.end());
        return RunCli(args, false, 60);
    };

    const CliResult read = run("read");
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_EQ(FileBytes(image), sim::DefaultEneFlash());

    std::vector<uint8_t> pattern(131072);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 5);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(pattern.data()),
               static_cast<std::streamsize>(pattern.size()));
    const CliResult write = run("write");
    ASSERT_EQ(write.status, 0) << write.out << write.err;

    // The backup holds the chip as it was before the write.
    const auto backups = FilesIn(data / "backups");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(FileBytes(backups[0]), sim::DefaultEneFlash());
    const std::string backupLine = "Backup of the chip: " + Utf8Of(backups[0]) + "\n";
    EXPECT_NE(write.out.find(backupLine), std::string::npos) << write.out;

    // The write verified the chip against the image it read from the file.
    const std::string written = FingerprintLine(FingerprintOf(pattern.data(), pattern.size()));
    EXPECT_NE(write.out.find(written), std::string::npos) << write.out;

    const auto days = FilesIn(local / "zoltrav-jig" / "log");
    ASSERT_EQ(days.size(), 1u);
    EXPECT_NE(FileText(days[0]).find(backupLine), std::string::npos);
}

}  // namespace
}  // namespace zjig::test
