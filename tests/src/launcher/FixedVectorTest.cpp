// The CDN filter cipher and the newcomer signature against values computed by openssl, not by this code.
#include <gtest/gtest.h>

#include "src/diagnostics/NewerEventMgr.h"
#include "src/launcher/CryptoUtil.h"
#include "tests/src/launcher/CdnFilterVector.h"

namespace qelt {
namespace {

TEST(FixedVectorTest, CdnFilterKeyAndVectorAreTheHalvesOfTheSecretKeyDigest) {
    // printf '%s' 'Tb7qLw2XcuVn9Rd' | openssl md5   -> 2d58cc6f742d48fcb24a60bb40464868
    CryptoUtil::FilterKey key = CryptoUtil::CdnFilterKey();
    EXPECT_EQ(toText(key.Key), "2d58cc6f742d48fc");
    EXPECT_EQ(toText(key.IV), "b24a60bb40464868");
}

TEST(FixedVectorTest, CdnFilterTextEncryptedByOpensslDecrypts) {
    CryptoUtil::FilterKey key = CryptoUtil::CdnFilterKey();
    Bytes cipher = CryptoUtil::HexStringToBytes(test::CdnFilterCipherHex);
    EXPECT_EQ(toText(CryptoUtil::AESDecrypte(cipher, key.Key, key.IV)), test::CdnFilterPlain);
    EXPECT_EQ(
        CryptoUtil::BytesToHexString(CryptoUtil::AESEncrypte(toBytes(test::CdnFilterPlain), key.Key, key.IV)),
        test::CdnFilterCipherHex);
}

TEST(FixedVectorTest, NewcomerSignatureIsTheUpperCaseDigestOfTimeVersionAndKey) {
    ASSERT_EQ(NewerEventMgr::version, "1.0");
    ASSERT_EQ(NewerEventMgr::key, "5f0c3a9e7d21b46c8e93a1f07b2d64ce");
    // printf '%s' '17000000001.05f0c3a9e7d21b46c8e93a1f07b2d64ce' | openssl md5 -r | cut -c1-32 | tr a-f A-F
    EXPECT_EQ(NewerEventMgr::Flag(1700000000), "ECBA2DDBA6ECB77E99913FB8D48E4371");
}

}  // namespace
}  // namespace qelt
