#pragma once
// A fresh self-signed P-256 certificate for 127.0.0.1 and localhost, usable as its own trust
// anchor: the TLS fakes serve it and clients trust the PEM file it is written to.

#include <string>

struct evp_pkey_st;
struct x509_st;

namespace kestrune::fakes {

struct TestCertificate {
  evp_pkey_st* key = nullptr;
  x509_st* cert = nullptr;
  std::string pem_file;  // the certificate alone, in a temporary file removed with it

  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;
};

}  // namespace kestrune::fakes
