// The install driver: preparation, the step-wise file loop and the finishing stage.
#pragma once

/* Runs preparation, the whole file loop with message pumping and the finishing stage; the
   outcome is the error state. */
void run_installation();
