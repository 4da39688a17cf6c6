// CMS signatures made by the tests' own certificate authorities with the openssl command line
// at test time: a root, an intermediate named and marked like Apple's Developer ID
// authority, leaves named like Developer ID certificates (or not), and a timestamp
// authority. Keys live in the scratch folder of the process and are never kept.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "support/MachOBytes.h"

namespace obrelle::testing {

struct SignerOptions {
  std::string commonName = "Developer ID Application: Test Team (TESTTEAM01)";
  std::string team = "TESTTEAM01";
  bool leafMarker = true;              // 1.2.840.113635.100.6.1.13, critical, on the leaf
  bool issuerMarker = true;            // 1.2.840.113635.100.6.2.6 on the intermediate that issues it
  bool selfSigned = false;             // the leaf issues itself
  bool trustedRoot = true;             // false: the chain ends in a root of its own that nothing trusts
  bool timestamp = true;               // a timestamp token among the unsigned attributes
  bool timestampOfOtherBytes = false;  // the token stamps something other than the signature
};

// The PEM text of the root that trustedRoot chains end in, for trustRootForTesting.
std::string testRootPem();

// The DER of a detached CMS signature of content (a primary code directory blob).
Bytes testCmsSignature(const SignerOptions& options, std::span<const unsigned char> content);

}  // namespace obrelle::testing
