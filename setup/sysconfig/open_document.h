// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// Opening a document, a folder or a web address with the program the system associates with
// it, falling back to the open command of the file type named by an extension.
#pragma once

/* Opens path (a short path for files, a folder, or an http:// or https:// address) with the
   "open" verb, from the path's folder. When the shell cannot, runs the open command of the file
   type that HKEY_CLASSES_ROOT\extension names (extension with its dot), with path in place of
   its "%1" placeholder. Returns 0 when the shell opened it, 1 when the fall-back command was
   started, 2 when neither the shell nor the file type could open it. */
int open_document(const char* path, const char* extension);
