// The directory routines when the host refuses: a layer between the DOS stand-in and the host
// makes one host operation fail with a chosen errno, as a read-only folder, a full disk, a
// refused permission, a name too long or a failing disk would. Each routine answers the code
// its DOS function allows, the script goes on, and no directory is lost or half made.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "extend/dirdrive/dirdrive.h"
#include "platform/dos/host.h"
#include "platform/dos/host_dos.h"
#include "platform/runtime/library.h"
#include "platform/runtime/runtime.h"
#include "programs/runner/script.h"

namespace fs = std::filesystem;

namespace {

enum class Op { None, OpenBeneath, StatEntry, FolderTimes, List, MakeDir, RemoveDir };

// The real host, but the chosen operation fails with the chosen errno while armed. It gives no
// watches, so that the stand-in looks at the host afresh whenever a folder's times say so and
// every fault below is met where it is armed.
class FaultyHost final : public dos::Host {
  public:
    Op failing = Op::None;
    int error  = 0;

    dos::HostErrno open_folder(const fs::path& folder, dos::UniqueFd& out) override {
        return real_.open_folder(folder, out);
    }
    dos::HostErrno open_beneath(int root, const std::string& rel, dos::UniqueFd& out) override {
        return fails(Op::OpenBeneath) ? error : real_.open_beneath(root, rel, out);
    }
    dos::HostErrno stat_entry(int fd, const std::string& name, dos::EntryStat& out) override {
        return fails(Op::StatEntry) ? error : real_.stat_entry(fd, name, out);
    }
    dos::HostErrno folder_times(int fd, dos::FolderTimes& out) override {
        return fails(Op::FolderTimes) ? error : real_.folder_times(fd, out);
    }
    dos::HostErrno list(int fd, std::vector<std::string>& names) override {
        return fails(Op::List) ? error : real_.list(fd, names);
    }
    dos::HostErrno make_dir(int fd, const std::string& name) override {
        return fails(Op::MakeDir) ? error : real_.make_dir(fd, name);
    }
    dos::HostErrno remove_dir(int fd, const std::string& name) override {
        return fails(Op::RemoveDir) ? error : real_.remove_dir(fd, name);
    }
    dos::HostErrno open_events(dos::UniqueFd& queue) override { return real_.open_events(queue); }
    dos::HostErrno watch_folder(int, int, int&) override { return ENOSYS; }
    void unwatch(int, int) override {}
    dos::HostErrno read_events(int queue, std::vector<dos::HostEvent>& events) override {
        return real_.read_events(queue, events);
    }
    int64_t now_ns() override { return real_.now_ns(); }
    int64_t timestamp_granularity_ns(const dos::FolderTimes& times) override {
        return real_.timestamp_granularity_ns(times);
    }

  private:
    [[nodiscard]] bool fails(Op op) const { return failing == op; }
    dos::PosixHost real_;
};

class HostFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "dosfaults-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "KEEP" / "SUB");
        dos_.mount('C', root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the script; answers what it printed.
    std::string run(const std::string& script) {
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in(script);
        runner::Interpreter interpreter(runtime_, out);
        EXPECT_EQ(interpreter.run(in, err, "install"), 0) << err.str();
        return out.str();
    }

    fs::path root_;
    std::shared_ptr<FaultyHost> host_ = std::make_shared<FaultyHost>();
    dos::HostDos dos_{host_};
    dos::Scope scope_{dos_};
    rt::Runtime runtime_{
        rt::SymbolTable{{"CHDIR", CHDIR}, {"MKDIR", MKDIR}, {"RMDIR", RMDIR}, {"CURDIR", CURDIR}}};
};

TEST_F(HostFaults, EachFunctionAnswersItsDefaultAndNothingIsLostOrHalfMade) {
    const struct {
        const char* name;
        Op op;
        int error;
        const char* answers;  // of MKDIR("NEW"), RMDIR("KEEP\SUB"), CHDIR("KEEP")
    } rows[] = {
        {"read-only folder: make", Op::MakeDir, EROFS, "5 0 0"},
        {"read-only folder: remove", Op::RemoveDir, EROFS, "0 5 0"},
        {"no space left", Op::MakeDir, ENOSPC, "5 0 0"},
        {"permission denied: make", Op::MakeDir, EACCES, "5 0 0"},
        {"permission denied: remove", Op::RemoveDir, EPERM, "0 5 0"},
        {"permission denied: folder", Op::OpenBeneath, EACCES, "5 5 3"},
        {"name too long for the host", Op::MakeDir, ENAMETOOLONG, "5 0 0"},
        {"I/O error: make", Op::MakeDir, EIO, "5 0 0"},
        {"I/O error: remove", Op::RemoveDir, EIO, "0 5 0"},
        {"I/O error: opening a folder", Op::OpenBeneath, EIO, "5 5 3"},
        // A new name is looked for among the folder's entries; an existing one is found directly.
        {"I/O error: reading a folder", Op::List, EIO, "5 0 0"},
        {"I/O error: an entry's kind", Op::StatEntry, EIO, "5 5 3"},
        {"I/O error: a folder's times", Op::FolderTimes, EIO, "5 0 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host_->failing = row.op;
        host_->error   = row.error;
        const std::string out =
            run("? MKDIR('NEW'), RMDIR('KEEP\\SUB'), CHDIR('KEEP')\n? 'goes on'\n");
        host_->failing = Op::None;

        // A refusal answers the function's default: 5 for make and remove, 3 for change.
        EXPECT_EQ(out.substr(0, out.find('\n')), row.answers);
        std::istringstream answers(out);
        int make = -1, remove = -1;
        answers >> make >> remove;
        EXPECT_NE(out.find("\ngoes on\n"), std::string::npos) << out;

        // Nothing lost or half made: a refused make left no folder, a refused remove left it.
        EXPECT_EQ(fs::is_directory(root_ / "NEW"), make == 0);
        EXPECT_EQ(fs::is_directory(root_ / "KEEP" / "SUB"), remove != 0);
        EXPECT_TRUE(fs::is_directory(root_ / "KEEP"));

        // With the host sound again, the same calls work and put the tree back.
        EXPECT_EQ(run("? CHDIR('\\')\n"), "0\n");
        if (make == 0) {
            EXPECT_EQ(run("? RMDIR('NEW')\n"), "0\n");
        }
        if (remove == 0) {
            EXPECT_EQ(run("? MKDIR('KEEP\\SUB')\n"), "0\n");
        }
        EXPECT_EQ(run("? MKDIR('NEW'), RMDIR('NEW')\n"), "0 0\n");
    }
}

}  // namespace
