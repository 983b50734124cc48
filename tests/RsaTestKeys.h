// Keys made by OpenSSL 3.0 (`openssl genpkey`) for the key codec tests, each in the four
// forms OpenSSL writes, so that a key read here and written again can be compared with
// OpenSSL's text byte for byte:
//   pkcs8:  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:BITS [-pkeyopt ...]
//   pkcs1:  openssl rsa -in PKCS8 -traditional
//   spki:   openssl pkey -in PKCS8 -pubout
//   rsaPub: openssl rsa -in PKCS8 -RSAPublicKey_out
// They are as small as the key type takes (512 bits), to keep the tables short; they are
// test data, never keys to use.
#pragma once

struct RsaTestKey {
    const char* name;
    const char* pkcs8;
    const char* pkcs1;
    const char* spki;
    const char* rsaPub;
};

// clang-format off
const RsaTestKey kRsaTestKeys[] = {
    // 512 bits with -pkeyopt rsa_keygen_pubexp:3: a one-byte exponent.
    {"e3",
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIBVAIBADANBgkqhkiG9w0BAQEFAASCAT4wggE6AgEAAkEAxeLkD06Cax5Lb1YG\n"
    "+C4tpLGmAyiAvivX9s4bwwkDTZqkY9opTY2mujm5CcUOGQq0hbFOJNRAqltN2ayo\n"
    "54DpbwIBAwJBAIPsmAo0VvIUMko5WfrJc8MhGVdwVdQdOqSJZ9dbV4kQlML7W1P4\n"
    "U6DhhUlrwmO5BuCyqsQ3BM6UrXvekHLZh4sCIQD9EidLg7chcg3Yc4tTFOhXABZG\n"
    "2Gm7+wAuGcqnjgAqZwIhAMgtOdTL4gfW2ZioGBdujNM0jwcmF/15fBuGFCitOnO5\n"
    "AiEAqLbE3QJ6FkwJOveyN2NFj1VkLzrxJ/yqyWaHGl6qxu8CIQCFc3vjMpav5JEQ\n"
    "cBAPnwiMzbSvbrqo+6gSWWLFyNGiewIgVh5/fG430hS6G41sqe++poJdpjvQM205\n"
    "Vup6szOicWY=\n"
    "-----END PRIVATE KEY-----\n",
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOgIBAAJBAMXi5A9OgmseS29WBvguLaSxpgMogL4r1/bOG8MJA02apGPaKU2N\n"
    "pro5uQnFDhkKtIWxTiTUQKpbTdmsqOeA6W8CAQMCQQCD7JgKNFbyFDJKOVn6yXPD\n"
    "IRlXcFXUHTqkiWfXW1eJEJTC+1tT+FOg4YVJa8JjuQbgsqrENwTOlK173pBy2YeL\n"
    "AiEA/RInS4O3IXIN2HOLUxToVwAWRthpu/sALhnKp44AKmcCIQDILTnUy+IH1tmY\n"
    "qBgXbozTNI8HJhf9eXwbhhQorTpzuQIhAKi2xN0CehZMCTr3sjdjRY9VZC868Sf8\n"
    "qslmhxpeqsbvAiEAhXN74zKWr+SREHAQD58IjM20r266qPuoEllixcjRonsCIFYe\n"
    "f3xuN9IUuhuNbKnvvqaCXaY70DNtOVbqerMzonFm\n"
    "-----END RSA PRIVATE KEY-----\n",
    "-----BEGIN PUBLIC KEY-----\n"
    "MFowDQYJKoZIhvcNAQEBBQADSQAwRgJBAMXi5A9OgmseS29WBvguLaSxpgMogL4r\n"
    "1/bOG8MJA02apGPaKU2Npro5uQnFDhkKtIWxTiTUQKpbTdmsqOeA6W8CAQM=\n"
    "-----END PUBLIC KEY-----\n",
    "-----BEGIN RSA PUBLIC KEY-----\n"
    "MEYCQQDF4uQPToJrHktvVgb4Li2ksaYDKIC+K9f2zhvDCQNNmqRj2ilNjaa6ObkJ\n"
    "xQ4ZCrSFsU4k1ECqW03ZrKjngOlvAgED\n"
    "-----END RSA PUBLIC KEY-----\n"},
    // 512 bits, picked among generated keys for its dP of 31 bytes (a component
    // shorter than its prime).
    {"short",
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIBUgIBADANBgkqhkiG9w0BAQEFAASCATwwggE4AgEAAkEAve+OewVyszOG0f27\n"
    "ROB+3PuCDpDXkMgS2/P0by1bQBiQ8VgPIOVLeL4UTMglv+XkoLraYPnYV1JVcIz5\n"
    "t3MRyQIDAQABAkBY+RsZbdfpMj35qI5NGYzUH80w3ZDddZvABWt/mROh1hCyrxUJ\n"
    "tKU9nkyD3f9H58jKevsN2KvkcQ7v9aUNZWPBAiEA8gohWTNaf9e/Gxl80eOEBYFn\n"
    "i3s5EZGiRfaZGCi1uAUCIQDI5BSGKCqTLFty/rSrgIfB0VfdczbOM3wQqy4LOd0x\n"
    "9QIfUU8V5OFbhZb0nCXzyI6lyzOtlS3P/hbubJJq27LRWQIgTlPn0Ls+hm3IJlk7\n"
    "dpdB14dZXAX9O38Fg7ZK2KOyJDUCIBttRySJc7GOp7DASemkRZbhfnBwLMhE4yx/\n"
    "S1ptXd29\n"
    "-----END PRIVATE KEY-----\n",
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOAIBAAJBAL3vjnsFcrMzhtH9u0Tgftz7gg6Q15DIEtvz9G8tW0AYkPFYDyDl\n"
    "S3i+FEzIJb/l5KC62mD52FdSVXCM+bdzEckCAwEAAQJAWPkbGW3X6TI9+aiOTRmM\n"
    "1B/NMN2Q3XWbwAVrf5kTodYQsq8VCbSlPZ5Mg93/R+fIynr7Ddir5HEO7/WlDWVj\n"
    "wQIhAPIKIVkzWn/XvxsZfNHjhAWBZ4t7ORGRokX2mRgotbgFAiEAyOQUhigqkyxb\n"
    "cv60q4CHwdFX3XM2zjN8EKsuCzndMfUCH1FPFeThW4WW9Jwl88iOpcszrZUtz/4W\n"
    "7mySatuy0VkCIE5T59C7PoZtyCZZO3aXQdeHWVwF/Tt/BYO2StijsiQ1AiAbbUck\n"
    "iXOxjqewwEnppEWW4X5wcCzIROMsf0tabV3dvQ==\n"
    "-----END RSA PRIVATE KEY-----\n",
    "-----BEGIN PUBLIC KEY-----\n"
    "MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAL3vjnsFcrMzhtH9u0Tgftz7gg6Q15DI\n"
    "Etvz9G8tW0AYkPFYDyDlS3i+FEzIJb/l5KC62mD52FdSVXCM+bdzEckCAwEAAQ==\n"
    "-----END PUBLIC KEY-----\n",
    "-----BEGIN RSA PUBLIC KEY-----\n"
    "MEgCQQC97457BXKzM4bR/btE4H7c+4IOkNeQyBLb8/RvLVtAGJDxWA8g5Ut4vhRM\n"
    "yCW/5eSgutpg+dhXUlVwjPm3cxHJAgMBAAE=\n"
    "-----END RSA PUBLIC KEY-----\n"},
};
// clang-format on
