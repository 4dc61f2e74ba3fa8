// The seams and the calls of the layers below that go through them.
#include "base/seams.h"

// Static storage starts zeroed, so each seam is empty until its owner sets it.
WizardSeams g_wizard_seams;
FrameSeams g_frame_seams;
Progress g_progress;

void pump_messages() {
  if (g_wizard_seams.pump_messages) g_wizard_seams.pump_messages();
}

void set_percentage(uint32_t percent) {
  if (percent > 100) percent = 100;
  // Stored before the seam is tested, so 130 is kept as 100 even without a wizard.
  g_progress.percentage = percent;
  if (g_wizard_seams.show_percentage) g_wizard_seams.show_percentage(percent);
}

void show_current_file(const char* path) {
  if (g_wizard_seams.show_current_file) g_wizard_seams.show_current_file(path);
}

void show_downloads_finished() {
  if (g_wizard_seams.show_downloads_finished) g_wizard_seams.show_downloads_finished();
}

uint32_t call_module(int ordinal, uint32_t argument, uint32_t fallback) {
  // A set seam also receives fallback, and its own result is returned unchanged.
  return g_frame_seams.call_module ? g_frame_seams.call_module(ordinal, argument, fallback) : fallback;
}
