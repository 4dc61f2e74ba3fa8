// The command-line options: letters, arguments, word ends and the source path of option S.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_state.h"
#include "frame/command_line.h"
#include "support/unit_support.h"

namespace {

struct Expected {
  uint32_t autorun, after_restart, relaunched, register_kept, data_errors, visible, launch_at_exit;
  const char* source;  // the source path afterwards; "(kept)" = untouched
};

struct Case {
  const char* text;
  Expected expected;
};

const char* kKept = "(kept)";

const Case kCases[] = {
    {nullptr, {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"   ", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/A", {1, 0, 0, 0, 0, 0, 1, kKept}},
    {"  /V", {0, 0, 0, 0, 0, 1, 1, kKept}},
    {"/F /v", {0, 0, 0, 1, 0, 1, 1, kKept}},
    // Letters are case-insensitive, '-' works like '/'.
    {"/b3 /del", {0, 3, 1, 0, 0, 0, 1, kKept}},
    {"-n", {0, 0, 0, 0, 0, 0, 0, kKept}},
    {"-B2 -DeL", {0, 2, 1, 0, 0, 0, 1, kKept}},
    // B: one or two digits; more are skipped with the rest of the word.
    {"/B123", {0, 12, 0, 0, 0, 0, 1, kKept}},
    {"/B7x", {0, 7, 0, 0, 0, 0, 1, kKept}},
    {"/B", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/B0", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/Bx5", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/B2 /B", {0, 0, 0, 0, 0, 0, 1, kKept}},  // a later B without digits resets it
    // D needs "EL" right after it.
    {"/D", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/DE", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/DEX", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/DELETE", {0, 0, 1, 0, 0, 0, 1, kKept}},
    // R must end the word.
    {"/R", {0, 0, 0, 0, 1, 0, 1, kKept}},
    {"/R /V", {0, 0, 0, 0, 1, 1, 1, kKept}},
    {"/Rx", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/R/V", {0, 0, 0, 0, 0, 1, 1, kKept}},
    // '-' and '/' inside a word start the next option at once.
    {"/A/B2", {1, 2, 0, 0, 0, 0, 1, kKept}},
    {"/N-F", {0, 0, 0, 1, 0, 0, 0, kKept}},
    {"/Ax/V", {1, 0, 0, 0, 0, 1, 1, kKept}},
    // Unknown letters are accepted and ignored; a plain word ends the parsing.
    {"/Z /Q9 /F", {0, 0, 0, 1, 0, 0, 1, kKept}},
    {"/A word /V", {1, 0, 0, 0, 0, 0, 1, kKept}},
    {"setup /A", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/", {0, 0, 0, 0, 0, 0, 1, kKept}},
    {"/ /A", {1, 0, 0, 0, 0, 0, 1, kKept}},
    // S: quoted paths keep spaces, '-' and '/'; unquoted ones end at a space.
    {"/S\"C:\\My Setup\\set-up /x.exe\" /V", {0, 0, 0, 0, 0, 1, 1, "C:\\My Setup\\set-up /x.exe"}},
    {"/SC:\\dir\\setup.exe /N", {0, 0, 0, 0, 0, 0, 0, "C:\\dir\\setup.exe"}},
    {"/SC:/a-b/setup.exe", {0, 0, 0, 0, 0, 0, 1, "C:/a-b/setup.exe"}},
    {"/S   C:\\x.exe /A", {1, 0, 0, 0, 0, 0, 1, "C:\\x.exe"}},
    {"/S\"C:\\open", {0, 0, 0, 0, 0, 0, 1, "C:\\open"}},
    {"/S\"C:\\q\"/F", {0, 0, 0, 1, 0, 0, 1, "C:\\q"}},
    {"/S\"C:\\q\"tail /F", {0, 0, 0, 1, 0, 0, 1, "C:\\q"}},
    {"/S", {0, 0, 0, 0, 0, 0, 1, ""}},
    {"/S\"\" /V", {0, 0, 0, 0, 0, 1, 1, ""}},
    {"/s /V", {0, 0, 0, 0, 0, 0, 1, "/V"}},  // spaces are skipped first, so /V is the path
};

std::string describe(const char* text) { return text ? std::string("\"") + text + "\"" : "(null)"; }

TEST(ParseOptions, TableOfOptionTexts) {
  for (const Case& c : kCases) {
    CommandOptions options = {};
    uint32_t launch_at_exit = 1;
    char source[PATH_SIZE];
    std::strcpy(source, kKept);
    parse_options(c.text, &options, &launch_at_exit, source);
    SCOPED_TRACE(describe(c.text));
    EXPECT_EQ(options.autorun_test, c.expected.autorun);
    EXPECT_EQ(options.after_restart_set, c.expected.after_restart);
    EXPECT_EQ(options.relaunched_copy, c.expected.relaunched);
    EXPECT_EQ(options.register_kept, c.expected.register_kept);
    EXPECT_EQ(options.accept_data_errors, c.expected.data_errors);
    EXPECT_EQ(options.visible, c.expected.visible);
    EXPECT_EQ(launch_at_exit, c.expected.launch_at_exit);
    EXPECT_STREQ(source, c.expected.source);
  }
}

TEST(ParseOptions, LongSourcePathKeeps259CharactersAndReadsOver) {
  const std::string long_path(300, 'x');
  for (const std::string& text : {"/S" + long_path + " /V", "/S\"" + long_path + "\"/V"}) {
    SCOPED_TRACE(text.substr(0, 4));
    CommandOptions options = {};
    uint32_t launch_at_exit = 1;
    char source[PATH_SIZE + 8];
    std::memset(source, '#', sizeof source);
    parse_options(text.c_str(), &options, &launch_at_exit, source);
    EXPECT_EQ(std::string(source), std::string(PATH_SIZE - 1, 'x'));
    EXPECT_EQ(source[PATH_SIZE], '#');  // nothing written past the 260-byte buffer
    EXPECT_EQ(options.visible, 1u);     // the option after the long path is still seen
  }
}

TEST(ParseOptions, SetsOnlyWhatTheOptionsSay) {
  CommandOptions options = {1, 9, 1, 1, 1, 1};
  uint32_t launch_at_exit = 0;
  char source[PATH_SIZE] = "C:\\before.exe";
  parse_options("/N", &options, &launch_at_exit, source);
  EXPECT_EQ(options.autorun_test, 1u);
  EXPECT_EQ(options.after_restart_set, 9u);
  EXPECT_EQ(options.visible, 1u);
  EXPECT_EQ(launch_at_exit, 0u);
  EXPECT_STREQ(source, "C:\\before.exe");
}

TEST(ParseOptions, TouchesNoRunState) {
  reset_run_state();
  std::strcpy(g_run.context.source_path, "C:\\run.exe");
  CommandOptions options = {};
  uint32_t launch_at_exit = 1;
  char source[PATH_SIZE] = "";
  parse_options("/A /B3 /DEL /F /N /R /V /SC:\\other.exe", &options, &launch_at_exit, source);
  CommandOptions none = {};
  EXPECT_EQ(std::memcmp(&g_run.options, &none, sizeof none), 0);
  EXPECT_EQ(g_run.launch_at_exit, 1u);
  EXPECT_STREQ(g_run.context.source_path, "C:\\run.exe");
}

TEST(ParseCommandLine, WritesTheRunState) {
  reset_run_state();
  std::strcpy(g_run.context.source_path, "C:\\run.exe");
  parse_command_line("/b2 /del /n /S\"D:\\CD Setup\\setup.exe\"");
  EXPECT_EQ(g_run.options.after_restart_set, 2u);
  EXPECT_EQ(g_run.options.relaunched_copy, 1u);
  EXPECT_EQ(g_run.launch_at_exit, 0u);
  EXPECT_STREQ(g_run.context.source_path, "D:\\CD Setup\\setup.exe");
}

}  // namespace
