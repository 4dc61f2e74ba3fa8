// The message pump used inside long operations (reads, downloads, waiting for programs).
#pragma once

/* Processes the pending window messages without waiting for new ones. A quit message is left
   in the queue for the loop that owns the end of the run. */
void pump_messages();
