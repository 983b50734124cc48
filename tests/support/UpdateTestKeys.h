// Test keys of the signed-update tests, made with `openssl genpkey -algorithm RSA`
// (2,048 and 1,024 bits) for these tests alone. Their key ids, the SHA-256 of the
// SubjectPublicKeyInfo DER, come from `openssl pkey -pubin -outform DER | sha256sum`.
#pragma once

inline const char kKeyIdA[] = "94a662d85f42474e14ac3e06f3546ca726308255d5330bfd05c4f91c5ac84126";
inline const char kKeyIdB[] = "987b4164c4e832899ac9428cd85aa4d070c0ab1c252dc3ac530aa8fa1358062c";

// Key A as SubjectPublicKeyInfo.
inline const char kPublicA[] = "-----BEGIN PUBLIC KEY-----\n"
                               "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEArcaRFnSKwNmTYXfLHDyl\n"
                               "npz3vaf44isIkYW3JlQbwd8s/4qS4fZk6ye8IhP4WnceuD5ulVtRXZszkwecO5JV\n"
                               "jlrudRllM/VsJeI2Gp3oUOGYQV6airRcr/4WhoD+IY2w4cLX9R3aTe2v0PP/OCMw\n"
                               "pRWXOL+i937jHKBqUDZUqx4azLtUwlAfU6CC7OEd/NoE3hC4ECa8YocpMv3DmT7G\n"
                               "RYL/vBO75kMK7OGb8wNwhiuev9BOBZHUfc24bvWCEZcK1i4Tht1NMOsdIbxD6lGo\n"
                               "mnDRF+p69fBjJm+9yV0yQYpdOo+SeePvEMLFyksW6eluL4oPB1biKZpk5eME79fi\n"
                               "DwIDAQAB\n"
                               "-----END PUBLIC KEY-----\n";

// Key A, PKCS#8.
inline const char kPrivateA[] = "-----BEGIN PRIVATE KEY-----\n"
                                "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQCtxpEWdIrA2ZNh\n"
                                "d8scPKWenPe9p/jiKwiRhbcmVBvB3yz/ipLh9mTrJ7wiE/hadx64Pm6VW1FdmzOT\n"
                                "B5w7klWOWu51GWUz9Wwl4jYanehQ4ZhBXpqKtFyv/haGgP4hjbDhwtf1HdpN7a/Q\n"
                                "8/84IzClFZc4v6L3fuMcoGpQNlSrHhrMu1TCUB9ToILs4R382gTeELgQJrxihyky\n"
                                "/cOZPsZFgv+8E7vmQwrs4ZvzA3CGK56/0E4FkdR9zbhu9YIRlwrWLhOG3U0w6x0h\n"
                                "vEPqUaiacNEX6nr18GMmb73JXTJBil06j5J54+8QwsXKSxbp6W4vig8HVuIpmmTl\n"
                                "4wTv1+IPAgMBAAECggEAFVKTk+9J5T7tRBzoWbchVVSKW4WkVtAT9ZM0NWpFm6TQ\n"
                                "RyzQOBS9LlOKVJ4hr6wFI3NZq07wrW0xR128MF0UzWpf7xNmJRl8oyteGyb8DgyY\n"
                                "W5EJonJeGyQwzGFAjYpuxUzcpdF7a2t6UsfVraQ3wFHlY8uz6e1yXZ1bXitEeVh9\n"
                                "C3+zo1XBfpdDu05hQyyg1CIhsgg9xknMfwWkgqqf+62KRFfPFyUPmrv00cNruH33\n"
                                "DulQxx2mEgiY/QKxu6GKfi28/PnRE6+/Eogr/Wjt2XBLp7tz+eFie47v3IoC3xuv\n"
                                "H2YPx2wRLwQwQwwXeD7q0UdEqDYO1f8wtak4/mempQKBgQDTlaA1BgOBIGYXMJTA\n"
                                "s8FEiHNd22pkbLc0l98nosqNbhrZNbxvfj24flI6J9gr2byyxghb5vlJkunjFJck\n"
                                "bGe7PtNLQ4w6fTyXJDZq6ia1saWZIZSKRkE15anStBCY60ifIU16VoHb9ku9bXRu\n"
                                "UCwbSz/K8cCmK9v4g8Z5BQVcuwKBgQDSQSBG4BXFndW7m2CkGbbHiWUzfVZNmNYX\n"
                                "Ly3XVz5aSkxQCohn5a8fBm0kVFZ3+mw66gbcgX5BzZCRkrn2fW4mIp/wLVM0TbBA\n"
                                "ClALymKmz/VA6C6BjluNC8E1k9jJXzdvyEOyQFNtXlM1p/ky6YmGxr6f2VUhbFps\n"
                                "a3keDRaEvQKBgHfSUmn0v+NOb8JONs9yfM7M31iVu4insJDOOQf/PuodIoND1TTm\n"
                                "rxleID7i9Z7PrfcoAu/Yu/AYjO+WZ4mvAoedqpcC59Tvu3J0hYTCma1nrzorNC2i\n"
                                "X6egKi4y3vtas0O63l+bwerJblcWN0uJh5DlankJs2nniKkSJ0G9wC2lAoGAfMDT\n"
                                "y/oOMRFzzjtlXjk7sK2fdKu715MGBP+jbZCAmMZY/W0ifrNT806218WLAOl/6n0N\n"
                                "0Syso5K7YwTyfoTyJIKK79GU+wXVvEniMPzHCD+AQCED5y92tvvwij/Nc76hgBwN\n"
                                "vuhYGB7NtJqUTFcxmNy4ItSrpIdMJ+SlGuWdJOkCgYEAwSHoULBIe2+Th/jA2+tv\n"
                                "css733q93e+v9uMW9RGXE/0dP6jgdNAl8ogQ9nCN4S1wnLa/3SA4ooD03m5iOP12\n"
                                "z8K38eOvygHEzsUFezAA/NfexVUEyjFRciBhcYNG7O02Ls9rVtfhi1MdPuobXj+n\n"
                                "REBgHfHC9g7Izf6HW1DUqLE=\n"
                                "-----END PRIVATE KEY-----\n";

// Key B, which replaces key A in the tests.
inline const char kPublicB[] = "-----BEGIN PUBLIC KEY-----\n"
                               "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA74moKED5zz9pKt6czKGS\n"
                               "blvZZFUMueVQxezQomnogGinBOu7HT29yHXNI5kk8pmKXvpOE2YWopUYMZ3kDeXQ\n"
                               "K0yiyaulkwl6GNT63BnAakV15J+4M/dHfJ+czJxAkrKn6ruHrQr4+0ZqhSfe4nnM\n"
                               "hI3oriiR9xtsguDUK6FzAgYudz4eJtWlgWiH9vvGDiTMpKaxWb/HN/VvmsFD1QYb\n"
                               "2sSxOsdQVYttH/azWadsOVg+eugTWNwfQ/LeTRFqBSG6frHPZxQdrU4mbK8hkSls\n"
                               "+rfG+PirCOcEgpv391U04BQ7txOet6An8ks9r7mFIldDXpVG0rEDCAkI+QdZjypH\n"
                               "VwIDAQAB\n"
                               "-----END PUBLIC KEY-----\n";

inline const char kPrivateB[] = "-----BEGIN PRIVATE KEY-----\n"
                                "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQDviagoQPnPP2kq\n"
                                "3pzMoZJuW9lkVQy55VDF7NCiaeiAaKcE67sdPb3Idc0jmSTymYpe+k4TZhailRgx\n"
                                "neQN5dArTKLJq6WTCXoY1PrcGcBqRXXkn7gz90d8n5zMnECSsqfqu4etCvj7RmqF\n"
                                "J97iecyEjeiuKJH3G2yC4NQroXMCBi53Ph4m1aWBaIf2+8YOJMykprFZv8c39W+a\n"
                                "wUPVBhvaxLE6x1BVi20f9rNZp2w5WD566BNY3B9D8t5NEWoFIbp+sc9nFB2tTiZs\n"
                                "ryGRKWz6t8b4+KsI5wSCm/f3VTTgFDu3E563oCfySz2vuYUiV0NelUbSsQMICQj5\n"
                                "B1mPKkdXAgMBAAECggEAEG1p3VzbZPWt0jVTHouEHdJpvcJBbaxG1lQP2NuXiNrk\n"
                                "fWdnPTGjRtChYWwaxxJ1lV7oJNdu/PZpotl3ruZQWO/YCCmf4M4ZFAPjMl4HvqIF\n"
                                "3EiB2vp96hOOLtAWc5kR//ydaOYkPiNNodUiqXh96KdMykjY/c/hKLafhmB7oStG\n"
                                "Yh1DQpv93njKqeVDwHnl8qE55JkoPF4MmQKJcqSxSQjvi2CWoZuOYZQV+Vr96pjP\n"
                                "JP+1Kpoy1/rARpPiEOz0psFMXwu4Fi91FhkMrpHTvpF2hOTBNa0WyJYZEl7XFGCm\n"
                                "ihUWT4FQDxleyeAciiP9FigHycHgrDTbFiGZH6UXNQKBgQD9ShRbmAUC8+PzICMR\n"
                                "2H0aD8c4Uzo6pygpZa73Ft5Q5glDU40tbQHR457CocPRCXtaMiuX4qx0SQ5jnMlY\n"
                                "E1E7FcEeel8I3RDMeiMxgMAamNlCsEabJXsmD+qetY4eTiKG3WF3MuueveoKF1Tm\n"
                                "6JAFkyPu2Vl2Q8ad9TKStGPKOwKBgQDyGecgLSx7VsWI7JvV27zOF0T//6fDGhzR\n"
                                "nCFW17jI5HyDnXVQ1Y9GPvcqMVrj6vy3wOYNdQa3wdCOxrbRVggdAInCiKBIrfoC\n"
                                "zDv7BZa6c5JNILk7ou1lFoMeKg86nMgaXZrHbJOGXJivfpi2IkgC+g5+zaU3frYk\n"
                                "GjSRA9SJlQKBgGoT91iw3xBwgjwVbnqP1zzt9LpjKNTdotVLj65N9oec/64htNOc\n"
                                "fpGfqaLLys2mEfIhZt5ygVUmL4+KX0yysmdzYfDYwSpeIyXv1QNrb4j0ELF8T+W0\n"
                                "GdJEAje7w6xvfshKuQIJ4mIWGYlmYhletsqO6BKlFnGQSwNmaGrGf7B3AoGBAKSx\n"
                                "2Fg8QuFY4yJFi7GNPUCZ9deM7Gw+DFLPuqJgOBV50fabHB60WTY5SV0LnEAmMGs0\n"
                                "r4uCC+Lf12f5aI65zuUj45NR7G/k4ooas8cNQz9ttZ4AX+Jg8Mvu552SkS+XTk0Z\n"
                                "VlzJ0QX7Yeco4OwuH/zebRP4A6ff7DpdFVt9Vo2NAoGAfZF4ajfYKUOWEfmJnwOy\n"
                                "SlfZ3qdWNNNddmtfWQp03Q3d4vbuUIq/N8cWqR33GmBKzFaJ0AA8Q/eEMgmrqX8o\n"
                                "kXteWYBrc8GpVVPHkx+HsQYAywZA24oy4s+OPEzsPZKF1qqo/5DXRVVzo5M1VP5t\n"
                                "3R38JEkYY36i4fCUquOIY4Y=\n"
                                "-----END PRIVATE KEY-----\n";

// A 1,024-bit key: too short to be trusted or to sign with.
inline const char kPublicShort[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDWSQ0U1lBNZLZVLsHp5tGQJPIg\n"
    "WC4HM+M1cR6T2o1Se6AyZe9NNb9TG8zdwaqWVLC/KNR8azM9UkbkuE/IySSn4D50\n"
    "WlwWLWiIMMyo6iEIfkaN9ZZADrYFxJeUzaf9k2p+/O48OVS3ob2dDLxw5GttdpN9\n"
    "NV7LUao0dEQRQj0OUQIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

inline const char kPrivateShort[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdwIBADANBgkqhkiG9w0BAQEFAASCAmEwggJdAgEAAoGBANZJDRTWUE1ktlUu\n"
    "wenm0ZAk8iBYLgcz4zVxHpPajVJ7oDJl7001v1MbzN3BqpZUsL8o1HxrMz1SRuS4\n"
    "T8jJJKfgPnRaXBYtaIgwzKjqIQh+Ro31lkAOtgXEl5TNp/2Tan787jw5VLehvZ0M\n"
    "vHDka212k301XstRqjR0RBFCPQ5RAgMBAAECgYEAjcUw+Ws9H6cVFtBjjPugBEzd\n"
    "QFb2xN8oYHAhudJrk3mlKBLWuu9nUHXhGYoK8YDAmwhJZLOL5/MqYiIq7v1c2Np2\n"
    "jmGqx44attjXbQMqFPisdEmGVhc3pKElZunx7wPUiL+aGXoDpkG5cutOWgvMkRrV\n"
    "mT5MY7WVGttGpv4LChECQQDwb6U8dMiO9CE5PIMOGsVBgt/EdbfmHaSq6JM26LKv\n"
    "we3fLcJrAvW8eCXVyvxrMQoYgyAgiZZiyC/gdhQVsfPVAkEA5CgNR+Ag15yTHAOT\n"
    "ZYJNlr9pdJQt+wQz3pmjeVPZJXgjIc8WldPIrWPPN9VHL/6ma0R3uMJTOkxbElKY\n"
    "eU26jQJAcHx7PMaSUjcrGAEUe1PQ925ITDya1eEGeiMnRKgneQzswd5BuBkBaLR5\n"
    "VwWJhIjD5WXrcO2N2xc3NvdnPCMuJQJBAJabLbEdbPCG5cDfR2QBcLAq6DTRP8zs\n"
    "CEVPi86iH7wRIrfFmLYMV/LE6NuFSPmQklBKoPDwLbpU/uUIaqfgPF0CQFewuM1k\n"
    "SRW0UcPEdQ7Of8U9lbzFEG2ihQqt2BJiQFX9DPeEia4TI4S3Hv7+2ucXX4yEYXo2\n"
    "CHnNRztfP/klDLM=\n"
    "-----END PRIVATE KEY-----\n";
