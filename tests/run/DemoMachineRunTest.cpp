// The demo machine (tools/demo) serviced from a package tree that the
// package builder made from a changed sample manifest, or that was damaged
// afterwards: the file written is always the entry's own.

#include "tests/run/ToolRun.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Status(int waited) {
    return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128;
}

// The demo machine laid out in a folder of its own, as the tree form of
// `./run demo` has it: the package in N:\FIXES, the response file C:\SERVICE.RSP.
class DemoMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tendrak-demo-run-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        machine = root / "machine";
        std::string command = "'" DEMO_LAY_OUT "' '" TENDRAK_BIN_DIR "' '" + machine.string() +
                              "' --directory >'" + (root / "lay-out.txt").string() + "' 2>&1";
        ASSERT_EQ(Status(std::system(command.c_str())), 0) << ReadHostFile(root / "lay-out.txt");
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(root);
    }

    // The sample manifest with `from` replaced by `to`, built again into
    // the package tree.
    void Rebuild(const std::string& from, const std::string& to) {
        std::string manifest = ReadHostFile(machine / "package.toml");
        size_t at = manifest.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        manifest.replace(at, from.size(), to);
        WriteHostFile(machine / "package.toml", manifest);
        fs::remove_all(machine / "target/n/FIXES");
        std::string command = "cd '" + machine.string() +
                              "' && '" TENDRAK_BIN_DIR
                              "/tendrak-mkpkg' build package.toml target/n/FIXES >'" +
                              (root / "build.txt").string() + "' 2>&1";
        ASSERT_EQ(Status(std::system(command.c_str())), 0) << ReadHostFile(root / "build.txt");
    }

    // The service, every dialog answered with its default button.
    int Service() {
        WriteHostFile(root / "script.txt", "expect #1 \"Quarix Network Tools\"\npress #1 101\n"
                                           "wait #207\npress #207 \"Continue\"\nauto\n");
        std::string command = "QRX_MACHINE='" + (machine / "machine.toml").string() +
                              "' QRX_DISPLAY=headless QRX_SCRIPT='" +
                              (root / "script.txt").string() + "' QRX_TRANSCRIPT='" +
                              (root / "transcript.txt").string() +
                              "' timeout 90 '" TENDRAK_BIN_DIR "/tendrak' 'C:\\SERVICE.RSP' 2>'" +
                              (root / "errors.txt").string() + "'";
        return Status(std::system(command.c_str()));
    }

    std::string Target(const std::string& relative) const {
        return ReadHostFile(machine / "target" / relative);
    }
    std::string Log() const { return Target("c/QRX/INSTALL/TENDRAK.LOG"); }
    std::string Transcript() const { return ReadHostFile(root / "transcript.txt"); }

    fs::path root;
    fs::path machine;
};

} // namespace

// A plain entry whose media name is not its installed name: the builder
// packs it under the installed name, so the installed file gets the new
// content and no file of the media name appears beside it.
TEST_F(DemoMachine, AMisnamedPlainEntryOfTheManifestServicesTheInstalledFile) {
    Rebuild("source = \"package/NETSTAT.EXE\"\n",
            "source = \"package/NETSTAT.EXE\"\nmedia = \"NETSTAT1.EXE\"\npack = false\n");
    ASSERT_TRUE(HostFileExists(machine / "target/n/FIXES/FIX/NET/NETSTAT1.EXE"));
    EXPECT_EQ(Service(), 0) << Transcript();
    EXPECT_EQ(Target("d/NETTOOLS/NETSTAT.EXE"), ReadHostFile(machine / "package/NETSTAT.EXE"));
    EXPECT_FALSE(HostFileExists(machine / "target/d/NETTOOLS/NETSTAT1.EXE"));
    EXPECT_TRUE(Contains(Target("d/NETTOOLS/SYSLEVEL.NTL"), "NTU00600"));
    EXPECT_TRUE(Contains(Log(), "service completed successfully.")) << Log();
}

// A media file replaced after the build by a packed file whose stored name
// is another file of the system, a stray name or a device name: the run
// stops before that file is written, naming the entry, the media file and
// the stored name, and no level file is raised.
TEST_F(DemoMachine, AMediaFileStoredUnderAnotherNameIsADamagedPackage) {
    struct Case {
        const char* media;
        const char* entry;
        const char* stored;
        const char* installed; // the target, which keeps its old content
    } cases[] = {
        {"EDITOR/EDIT.EX_", "EDIT.EXE", "SYSLEVEL.EDT", "c/EDITOR/EDIT.EXE"},
        {"BASE/KERNEL.SY_", "KERNEL.SYS", "OUT.TXT", "c/QRX/SYSTEM/KERNEL.SYS"},
        {"BASE/KERNEL.SY_", "KERNEL.SYS", "CON", "c/QRX/SYSTEM/KERNEL.SYS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        std::string editorLevels =
            Target("c/EDITOR/SYSLEVEL.EDT") + Target("c/TOOLS/EDITOR/SYSLEVEL.EDT");
        std::string systemLevel = Target("c/QRX/INSTALL/SYSLEVEL.QRX");
        std::string installed = Target(c.installed);
        PackedFileFields fields;
        fields.storedPath = std::string("\\QRX\\") + c.stored;
        std::vector<uint8_t> bytes = BuildPackedFile(fields, {'n', 'e', 'w'});
        WriteHostFile(machine / "target/n/FIXES/FIX" / c.media,
                      std::string(bytes.begin(), bytes.end()));

        int status = Service();
        EXPECT_EQ(status, 13) << Transcript();
        std::string text = std::string("The package is damaged: the entry ") + c.entry +
                           " has the media file N:\\FIXES\\FIX\\" + c.media +
                           ", which is written "
                           "under the stored name " +
                           c.stored + ".";
        for (char& ch : text)
            if (ch == '/')
                ch = '\\';
        EXPECT_TRUE(Contains(Log(), text)) << Log();
        EXPECT_FALSE(Contains(Log(), "service completed successfully."));
        EXPECT_EQ(Target(c.installed), installed);
        EXPECT_EQ(Target("c/EDITOR/SYSLEVEL.EDT") + Target("c/TOOLS/EDITOR/SYSLEVEL.EDT"),
                  editorLevels);
        EXPECT_EQ(Target("c/QRX/INSTALL/SYSLEVEL.QRX"), systemLevel);
        // No stray file of the stored name beside the target.
        if (std::string(c.stored) != "SYSLEVEL.EDT") {
            EXPECT_FALSE(
                HostFileExists((machine / "target" / c.installed).parent_path() / c.stored));
        }
    }
}
