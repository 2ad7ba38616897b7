// A fixture for the DOS stand-in over host folders: a fresh temporary folder per test, holding
// drive/ (mounted as C:) and sentinel/ beside it, which nothing a test does through DOS may
// change. Routines are called by name through the run time, as the install program calls them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extend/dirdrive/dirdrive.h"
#include "platform/dos/dos.h"
#include "platform/dos/host.h"
#include "platform/dos/host_dos.h"
#include "platform/runtime/library.h"
#include "platform/runtime/runtime.h"

namespace dostest {

namespace fs = std::filesystem;

inline rt::SymbolTable install_symbols() {
    return rt::SymbolTable{{"CHDIR", CHDIR},
                           {"MKDIR", MKDIR},
                           {"RMDIR", RMDIR},
                           {"CURDRIVE", CURDRIVE},
                           {"CURDIR", CURDIR}};
}

class DosTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::path(testing::TempDir()) / "dos-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        base_     = name;
        drive_    = base_ / "drive";
        sentinel_ = base_ / "sentinel";
        fs::create_directory(drive_);
        fs::create_directory(sentinel_);
        fs::create_directory(sentinel_ / "EMPTY");
        fs::create_directory(sentinel_ / "X");
        std::ofstream(sentinel_ / "KEEP.TXT") << "kept\n";
        start(std::make_shared<dos::PosixHost>());
    }

    void TearDown() override {
        scope_.reset();
        dos_.reset();
        std::error_code ignored;
        fs::remove_all(base_, ignored);  // never follows a link
    }

    // A new DOS over `host`, with drive/ mounted as C:.
    void start(std::shared_ptr<dos::Host> host) {
        scope_.reset();
        dos_ = std::make_unique<dos::HostDos>(std::move(host));
        dos_->mount('C', drive_);
        scope_.emplace(*dos_);
    }

    // The number a path routine answers, checking that it handed back exactly one value.
    int answer(std::string_view routine, const std::string& path) {
        const rt::CallResult r = runtime_.call(routine, {rt::Value::character(path)});
        EXPECT_EQ(r.returned, 1U) << routine << "(" << path << ")";
        EXPECT_EQ(r.value.kind, rt::Kind::Numeric);
        return static_cast<int>(r.value.number);
    }
    int curdrive() {
        const rt::CallResult r = runtime_.call("CURDRIVE", {});
        EXPECT_EQ(r.returned, 1U);
        return static_cast<int>(r.value.number);
    }
    std::string curdir(std::optional<std::string> drive = std::nullopt) {
        std::vector<rt::Argument> args;
        if (drive) args.emplace_back(rt::Value::character(*drive));
        const rt::CallResult r = runtime_.call("CURDIR", std::move(args));
        EXPECT_EQ(r.returned, 1U);
        return r.value.text;
    }
    // Selects the current drive through 0Eh (0 = A:), as the programs' --current does.
    void select(uint8_t drive) {
        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(dos::Function::SelectDrive));
        regs.set_dl(drive);
        dos::int21(regs);
    }

    // Host set-up beneath drive/.
    void host_dir(const std::string& relative) { fs::create_directories(drive_ / relative); }
    void host_file(const std::string& relative) { std::ofstream(drive_ / relative) << "x"; }
    void host_link(const std::string& relative, const std::string& target) {
        fs::create_symlink(target, drive_ / relative);
    }
    [[nodiscard]] bool host_is_dir(const std::string& relative) const {
        return fs::is_directory(fs::symlink_status(drive_ / relative));
    }
    [[nodiscard]] bool host_exists(const std::string& relative) const {
        return fs::exists(fs::symlink_status(drive_ / relative));
    }

    // Every entry beneath `top` (links not followed, targets shown), skipping `skip`.
    [[nodiscard]] static std::vector<std::string> listing(const fs::path& top,
                                                          const fs::path& skip = {}) {
        std::vector<std::string> out;
        for (auto it = fs::recursive_directory_iterator(top);
             it != fs::recursive_directory_iterator(); ++it) {
            if (!skip.empty() && it->path() == skip) {
                it.disable_recursion_pending();
                continue;
            }
            std::string line = fs::relative(it->path(), top).string();
            if (it->is_symlink()) {
                line += " -> " + fs::read_symlink(it->path()).string();
            } else if (it->is_directory()) {
                line += "/";
            }
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Everything in the temporary folder outside the mounted drive, the sentinel included.
    [[nodiscard]] std::vector<std::string> outside() const { return listing(base_, drive_); }
    [[nodiscard]] std::vector<std::string> inside() const { return listing(drive_); }

    fs::path base_;
    fs::path drive_;
    fs::path sentinel_;
    std::unique_ptr<dos::HostDos> dos_;
    std::optional<dos::Scope> scope_;
    rt::Runtime runtime_{install_symbols()};
};

}  // namespace dostest
