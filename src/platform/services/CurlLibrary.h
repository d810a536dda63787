// libcurl, loaded when the first request goes out rather than when the game starts: the library
// and the TLS stack it brings weigh more than the rest of start-up.
#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);

    // The library, loaded and initialised once; null (with the reason in `error`) when it cannot be.
    static const CurlLibrary* Get(std::string& error);
};

}  // namespace engine
