// The after-install sequence: the finishing stage of an installation.
#pragma once

/* Commits or rolls back the pending files, closes the archive and internet handles, tells the
   extension module the outcome and, after a successful installation, configures the system;
   then the wizard goes on to the end page. */
void finish_installation();
/* The system configuration of a successful installation: uninstall data and entry, shortcuts,
   the stored install folder, INI and registry entries, file patches and the programs run after
   the installation. */
void finish_system_configuration();
