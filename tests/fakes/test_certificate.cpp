/*
 * Generates a P-256 key and a self-signed CA certificate for localhost, then writes only the
 * certificate as PEM to a temporary file; the key stays in memory until the destructor frees both
 * and deletes the file.
 */
#include "fakes/test_certificate.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace kestrune::fakes {

TestCertificate::TestCertificate() {
  key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  cert = X509_new();
  // The field is zero-based, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::rand() & 0x7FFFFFFF) + 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // This stores a copy, so the original must still be freed.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signing comes last because the signature covers every field and extension set above.
  X509_sign(cert, key, EVP_sha256());
  char path[] = "/tmp/kestrune-test-ca-XXXXXX";
  // Replaces the X's in place, so path then holds the real file name.
  const int fd = ::mkstemp(path);
  FILE* file = ::fdopen(fd, "w");
  PEM_write_X509(file, cert);
  // Flushes the PEM and also closes fd.
  std::fclose(file);
  pem_file = path;
}

TestCertificate::~TestCertificate() {
  if (!pem_file.empty()) ::unlink(pem_file.c_str());
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace kestrune::fakes
