/*
 * Loads libcurl at run time and hands out one table of function pointers shared by the whole
 * process. Get does the work on its first call, even when several threads ask at once, and later
 * calls return the same outcome. The table is given out only after every symbol was found and
 * curl's global set-up succeeded.
 */
#include "platform/services/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace engine {

namespace {
template <class F>
bool Bind(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}
}  // namespace

const CurlLibrary* CurlLibrary::Get(std::string& error) {
    static CurlLibrary curl;
    static std::string failure;
    static bool loaded = false;
    static std::once_flag once;
    // A failed attempt counts as done too, because the lambda returns normally: the stored reason
    // is given again and nothing is retried.
    std::call_once(once, [] {
        // RTLD_NOW makes an unresolved symbol fail here, not at a later call. The handle is never
        // closed, so the bound pointers stay valid.
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            failure = std::string("libcurl cannot be loaded: ") + (why ? why : "unknown reason");
            return;
        }
        const bool all = Bind(lib, "curl_global_init", curl.global_init) && Bind(lib, "curl_multi_init", curl.multi_init) &&
                         Bind(lib, "curl_multi_cleanup", curl.multi_cleanup) &&
                         Bind(lib, "curl_multi_add_handle", curl.multi_add_handle) &&
                         Bind(lib, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                         Bind(lib, "curl_multi_perform", curl.multi_perform) &&
                         Bind(lib, "curl_multi_info_read", curl.multi_info_read) &&
                         Bind(lib, "curl_easy_init", curl.easy_init) && Bind(lib, "curl_easy_cleanup", curl.easy_cleanup) &&
                         Bind(lib, "curl_easy_setopt", curl.easy_setopt) && Bind(lib, "curl_easy_getinfo", curl.easy_getinfo) &&
                         Bind(lib, "curl_easy_strerror", curl.easy_strerror) &&
                         Bind(lib, "curl_slist_append", curl.slist_append) &&
                         Bind(lib, "curl_slist_free_all", curl.slist_free_all);
        if (!all) {
            failure = "libcurl lacks a function the game needs";
            return;
        }
        if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = "libcurl cannot start";
            return;
        }
        loaded = true;
    });
    if (!loaded) error = failure;
    return loaded ? &curl : nullptr;
}

}  // namespace engine
