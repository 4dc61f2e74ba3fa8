// paths/ owns directory macros, text expansion, target paths, initial install folders.
// Directory macros: the value of one #Name# token, and the shell special-folder lookup.
#pragma once

/* Replaces the macro token in buffer (a hash sign, a name, a hash sign; room for at least 260
   characters) by its value. An unknown name gives the empty text; a lookup that fails without
   a fall-back leaves the token. No result. */
void resolve_macro(char* buffer);

/* Writes the path of shell special folder folder_id (a CSIDL number) into out (260
   characters). Returns 1 when a path was obtained, 0 otherwise (out is then untouched). */
int special_folder_path(char* out, int folder_id);
