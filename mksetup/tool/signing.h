// Code signing of setup programs through the signer (osslsigncode), started by its full path
// without a shell. The password reaches the signer through its standard input and never
// through its command line; the variable that holds it is left out of the signer's
// environment. Also the signature's check for `mksetup inspect`.
#pragma once
#include <string>
#include <vector>

#include "project.h"
#include "setup_reader.h"

namespace mkt {

// Where the signer is looked for when no other is given: Debian's package on POSIX systems,
// osslsigncode.exe beside mksetup on Windows.
std::string default_signing_tool(const std::string& mksetup_folder);

// The signer's arguments for signing `in` into `out` (a file that does not exist yet); with
// `password`, the signer reads it from its standard input.
std::vector<std::string> sign_arguments(const SigningSettings& s, bool password,
                                        const std::string& in, const std::string& out);

// Signs `in` into `out` with the signer `tool`. Throws ProjectError (located at the [signing]
// table) or InputError (settings from the command line) when the password variable is not
// set, the certificate file is missing, or the signer cannot be started or fails; nothing is
// left at `out` then.
void sign_file(const SigningSettings& s, const std::string& tool, const std::string& in,
               const std::string& out);

// Reads what `osslsigncode verify` printed into the signature record: signer, issuer, whether
// the file's digest matches the signed one and the verdict.
void parse_verify_output(const std::string& text, int exit_code, SignatureInfo& sig);

// Runs `tool verify` on the setup file of info (ca_file: the trusted certificates, "" for the
// system's) and fills info.signature; adds a problem when a signature is present but does not
// verify.
void verify_signature(SetupInfo& info, const std::string& tool, const std::string& ca_file);

}  // namespace mkt
