// Running and opening the files of the file list that are marked for a moment of the run
// (after the installation, end page, exit, launch option), with the optional question first;
// starting programs (also Windows Installer packages through msiexec and the system programs
// of registration), waited for or not, with the wizard kept alive while waiting.
#include "sysconfig/run_programs.h"

#include <string.h>

#include "archive/data_sets.h"
#include "archive/archive_state.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/entry_blocks.h"
#include "sysconfig/open_document.h"
#include "base/seams.h"

// Both the full command line in start_process and msiexec's argument text must fit in this size,
// terminator included. A longer one is refused rather than cut, because a shortened command could
// name another file.
static const uint32_t kCommandSize = 520;
static const DWORD kWaitPoll = 200;
static const DWORD kDeleteRetryDelay = 2000;
static const uint32_t kMeasureSize = 65500;
static const int kRunQuestion = 33, kViewQuestion = 34;  // texts 7/33 and 7/34
static const char kMsiExtension[] = ".msi";
static const char kMsiProgram[] = "\\msiexec.exe";

int moment_allows(uint32_t flags, int moment, int pass, int restart_pending) {
  uint32_t record_moment = (flags & fmt::FF_RUN_MOMENT_MASK) >> fmt::FF_RUN_MOMENT_SHIFT;
  // A moment field of 0 matches none of the four moments, so such a record is not run by this
  // path.
  if ((int)record_moment != moment) return 0;
  int after_restart = (flags & fmt::FF_RUN_AFTER_RESTART) != 0;
  int document = (flags & fmt::FF_OPEN_DOCUMENT) != 0;
  if (moment == MOMENT_AFTER_INSTALL || moment == MOMENT_END_PAGE) {
    // A deferred record is held back here only while a restart is pending. Without one it runs in
    // the normal pass like the others.
    if (pass == RUN_PASS_NORMAL) return !(restart_pending && after_restart);
    // The normal pass has already let the unflagged records through, so allowing them here as well
    // would run them twice.
    return after_restart;
  }
  if (moment == MOMENT_LAUNCH_OPTION && document) return 1;
  if (pass == RUN_PASS_NORMAL && restart_pending) return 0;  // moment 3, and programs of moment 4
  return 1;
}

// n counts every character, stored or not, so the same loop measures and writes, and the two
// passes cannot disagree. "Run %s (100%%)?" with "a.exe" gives "Run a.exe (100%)?" and returns 17;
// the caller then needs 18 bytes.
uint32_t format_question(char* dst, uint32_t size, const char* text, const char* name) {
  uint32_t n = 0;
  int substituted = 0;
  for (const char* p = text; *p; p++) {
    const char* piece = p;
    uint32_t piece_length = 1;
    // A second "%s" is copied as it stands, and percent signs inside name are not interpreted.
    // "%%s" comes out as a literal "%s", because the pair "%%" is consumed first.
    if (p[0] == '%' && p[1] == 's' && !substituted) {
      piece = name;
      piece_length = (uint32_t)strlen(name);
      substituted = 1;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      p++;
    }
    for (uint32_t i = 0; i < piece_length; i++, n++)
      if (dst && n + 1 < size) dst[n] = piece[i];
  }
  if (dst && size) dst[n < size ? n : size - 1] = 0;
  return n;
}

// For C:\a.msi and /qn the result is: /i "C:\a.msi" /qn. The quotes keep a path with spaces in one
// argument. When 0 is returned, dst may hold an incomplete text and must not be used.
int msi_arguments(char* dst, uint32_t size, const char* package, const char* arguments) {
  dst[0] = 0;
  int fits = append_bounded(dst, "/i \"", size) && append_bounded(dst, package, size) &&
             append_bounded(dst, "\"", size);
  if (fits && arguments && arguments[0])
    fits = append_bounded(dst, " ", size) && append_bounded(dst, arguments, size);
  return fits;
}

/* Asks 7/33 (program) or 7/34 (document) with the name part of the stored file name. Returns
   1 when the record goes on: Yes, an empty question, or no memory to format it. */
static int ask_first(const uint8_t* record, int document) {
  const char* text = get_text(fmt::GRP_GENERAL, document ? kViewQuestion : kRunQuestion);
  if (!text[0]) return 1;
  const char* stored = record_string(record, fmt::FS_STORED_NAME);
  const char* name = strrchr(stored, '\\');
  name = name ? name + 1 : stored;
  uint32_t length = format_question(0, 0, text, name);
  char* question;
  if (!allocate(length + 1, &question)) return 1;
  format_question(question, length + 1, text, name);
  int answer = show_message(question, MB_YESNO | MB_ICONQUESTION);
  release(&question);
  return answer == IDYES;
}

/* Opens the document at target through its short path, when the file exists. */
static void open_marked_document(const char* target) {
  if (!file_exists(target)) return;
  char short_path[PATH_SIZE];
  DWORD n = GetShortPathNameA(target, short_path, PATH_SIZE);
  // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small; the
  // long path serves in both cases.
  if (n == 0 || n >= PATH_SIZE) copy_bounded(short_path, target, PATH_SIZE);
  const char* slash = strrchr(target, '\\');
  // The search starts at the last backslash, so C:\v1.2\readme has no extension. The long name is
  // used because a short name cuts the extension to three characters, which would turn .html into
  // .HTM and look up another file type.
  const char* dot = strrchr(slash ? slash : target, '.');
  open_document(short_path, dot ? dot : ".");
}

/* Runs the program at target from the install folder: a package through msiexec from the
   system folder; waited for (and deleted afterwards) as the record's flags ask. */
static void run_marked_program(const uint8_t* record, const char* target) {
  uint32_t flags = record_flags(record);
  // This points at the shared install folder itself, not a copy. The backslash removed for
  // SetCurrentDirectoryA has to be put back before anything else reads the folder.
  char* folder = g_run.context.install_folder;
  strip_backslash(folder);
  SetCurrentDirectoryA(folder);
  add_backslash(folder);

  const char* stored_arguments = record_string(record, fmt::FS_ARGUMENTS);
  char* arguments = 0;
  if (stored_arguments[0]) {
    uint32_t length = expand_text(0, stored_arguments, kMeasureSize);
    if (allocate(length + 1, &arguments)) expand_text(arguments, stored_arguments, length + 1);
  }
  int wait = (flags & fmt::FF_WAIT) != 0;
  size_t n = strlen(target);
  // The comparison starts four characters before the end, so the prefix test amounts to comparing
  // the whole extension, in any case.
  int package = n >= 4 && starts_with_nocase(target + n - 4, kMsiExtension);
  char* msi = 0;
  if (package && allocate(kCommandSize, &msi) &&
      msi_arguments(msi, kCommandSize, target, arguments ? arguments : "")) {
    char program[PATH_SIZE];
    UINT length = GetSystemDirectoryA(program, PATH_SIZE);
    // Adding 1 to kMsiProgram skips its leading backslash when the system folder already ends in
    // one, as a drive root does.
    if (length > 0 && length < PATH_SIZE && append_bounded(program, kMsiProgram + (program[length - 1] == '\\'), PATH_SIZE))
      run_program(program, msi, wait);
  } else {
    run_program(target, arguments ? arguments : "", wait);
  }
  release(&msi);
  release(&arguments);

  // Both flags are required: without the wait the program would normally still be running, and
  // Windows does not delete a running executable.
  if ((flags & (fmt::FF_WAIT | fmt::FF_DELETE_AFTER_RUN)) == (fmt::FF_WAIT | fmt::FF_DELETE_AFTER_RUN)) {
    if (!DeleteFileA(target)) {
      // The file can stay in use briefly after its process has ended, so there is one more attempt
      // after two seconds. A second failure leaves the file in place.
      Sleep(kDeleteRetryDelay);
      DeleteFileA(target);
    }
  }
}

// Walks the file list once. Kind and moment are checked before the question, so the user is asked
// only about records that are due in this pass. What is left goes to open_marked_document or
// run_marked_program.
void run_marked_files(int moment, int kind_filter, int pass) {
  if (g_run.context.forced_page_set) return;
  int restart_pending = g_run.context.restart_needed != 0;
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; record && i < g_current.file_count; i++, record = next_record(record)) {
    uint32_t flags = record_flags(record);
    int document = (flags & fmt::FF_OPEN_DOCUMENT) != 0;
    if ((kind_filter == RUN_PROGRAMS_ONLY && document) || (kind_filter == RUN_DOCUMENTS_ONLY && !document)) continue;
    if (!moment_allows(flags, moment, pass, restart_pending)) continue;
    if ((flags & fmt::FF_ASK_FIRST) && !ask_first(record, document)) continue;
    target_path(record, 0);
    char target[PATH_SIZE];
    // target_path leaves its result in the shared g_run.target_path. The copy keeps this record's
    // path unchanged through the launch, the wait and a later deletion.
    copy_bounded(target, g_run.target_path, PATH_SIZE);
    if (!target[0]) continue;
    if (document)
      open_marked_document(target);
    else
      run_marked_program(record, target);
  }
}

int start_process(const char* path, const char* arguments, HANDLE* process_out) {
  char command[kCommandSize];
  command[0] = 0;
  int fits = append_bounded(command, "\"", kCommandSize) && append_bounded(command, path, kCommandSize) &&
             append_bounded(command, "\"", kCommandSize);
  if (fits && arguments && arguments[0])
    fits = append_bounded(command, " ", kCommandSize) && append_bounded(command, arguments, kCommandSize);
  if (!fits) return 0;

  // CreateProcessA gets no folder of its own below, so the child inherits the current one. It is
  // therefore switched to the program's folder for the launch and put back afterwards, also when
  // the launch fails.
  char previous[PATH_SIZE];
  DWORD had = GetCurrentDirectoryA(PATH_SIZE, previous);
  const char* slash = strrchr(path, '\\');
  if (slash) {
    char folder[PATH_SIZE];
    // C:\App\run.exe gives "C:\App", but C:\run.exe gives "C:\" with its backslash, since "C:"
    // alone means the current folder of that drive.
    size_t n = (size_t)(slash - path) + (slash == path + 2 && path[1] == ':' ? 1 : 0);
    if (n < PATH_SIZE) {
      memcpy(folder, path, n);
      folder[n] = 0;
      SetCurrentDirectoryA(folder);
    }
  }
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  // With no separate program name, Windows takes it from the start of the command line. The quotes
  // added above stop a path such as C:\Program Files\a.exe from being split at the space.
  BOOL started = CreateProcessA(0, command, 0, 0, TRUE, NORMAL_PRIORITY_CLASS, 0, 0, &startup, &process);
  if (had > 0 && had < PATH_SIZE) SetCurrentDirectoryA(previous);
  if (!started) return 0;
  CloseHandle(process.hThread);
  *process_out = process.hProcess;
  return 1;
}

// Returns 1 for a started program whatever its exit code; the code serves only to detect the end
// of the process.
int run_program(const char* path, const char* arguments, int wait) {
  HANDLE process;
  if (!start_process(path, arguments, &process)) return 0;
  if (wait) {
    if (g_wizard_seams.set_busy) g_wizard_seams.set_busy(1);
    DWORD code;
    // Polls every 200 ms and handles messages in between, so the wizard's window still repaints. A
    // failing query ends the wait too.
    while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
      pump_messages();
      Sleep(kWaitPoll);
    }
    if (g_wizard_seams.set_busy) g_wizard_seams.set_busy(0);
  }
  // Closing the handle does not end the process, so a program that is not waited for keeps
  // running.
  CloseHandle(process);
  return 1;
}
