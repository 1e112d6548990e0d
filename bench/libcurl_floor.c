/* The least memory any program that fetches over Debian's libcurl can have:
 * it loads libcurl (and with it the libraries libcurl links), initialises it
 * and fetches one URL into nothing. bench/mirror_vs_peers.sh measures its
 * peak resident memory beside the mirrors, as the floor under tessarine-cli's.
 *
 *   libcurl_floor URL        exit 0 when the fetch succeeded
 */
#include <curl/curl.h>
#include <stdio.h>

static size_t Discard(char* data, size_t size, size_t count, void* user) {
    (void)data;
    (void)user;
    return size * count;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: libcurl_floor URL\n");
        return 2;
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return 1;
    CURL* easy = curl_easy_init();
    if (!easy) return 1;
    curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    const CURLcode result = curl_easy_perform(easy);
    if (result != CURLE_OK) fprintf(stderr, "libcurl_floor: %s: %s\n", argv[1], curl_easy_strerror(result));
    curl_easy_cleanup(easy);
    curl_global_cleanup();
    return result == CURLE_OK ? 0 : 1;
}
