/*
 * Makes a self-signed P-256 certificate and its key in memory with OpenSSL, and returns both as
 * PEM text. The OpenSSL objects are held by unique_ptr types with the matching free function, so
 * every early throw from require() releases them.
 */
#include "fakes/test_certificate.hpp"

#include <functional>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace velmaris::testing {
namespace {
// Calls the given OpenSSL free function as the unique_ptr deleter.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Any failed OpenSSL step throws with the name of that step.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, so extensions are built for a
    // self-signed certificate.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Builds the extension from its text form, such as "critical,CA:TRUE", and appends it at the
    // end of the certificate's list.
    Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    require(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

std::string to_pem(const std::function<int(BIO*)>& write) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so the string is built from the returned size.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}
}  // namespace

TestCertificate make_test_certificate(const std::string& dns_name) {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    Cert cert(X509_new());
    // Version value 2 means X.509 v3, which extensions require.
    require(cert && X509_set_version(cert.get(), 2) == 1, "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // The certificate is valid from an hour ago to a day from now, so a clock slightly behind
    // still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    require(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(dns_name.c_str()), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    require(X509_set_issuer_name(cert.get(), name) == 1, "issuer");
    // CA:TRUE with keyCertSign lets the certificate serve as its own trust anchor.
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert.get(), NID_subject_alt_name, "DNS:" + dns_name);
    // Signing comes after every field and extension, because the signature covers them all.
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");
    return TestCertificate{
        to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); }),
        to_pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
    };
}

}  // namespace velmaris::testing
