/* read_limit DIR: the least a search of every file under DIR must do. One loop walks
 * the tree (folder listings, the kind of an entry from the listing), a second opens
 * each regular file, reads it whole into one 256 KiB buffer and closes it. Links are
 * not followed. Prints the files, the bytes and the seconds of each loop.
 * The time of the second loop is the read limit that make bench compares with. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static char** files;
static size_t count, capacity;

static void add(const char* path) {
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 4096;
        files = realloc(files, capacity * sizeof *files);
        if (!files) { perror("read_limit"); exit(2); }
    }
    files[count++] = strdup(path);
}

static void walk(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return;
    struct dirent* e;
    char path[8192];
    while ((e = readdir(dir))) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (snprintf(path, sizeof path, "%s/%s", folder, e->d_name) >= (int)sizeof path) continue;
        if (e->d_type == DT_DIR) walk(path);
        else if (e->d_type == DT_REG) add(path);
    }
    closedir(dir);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: read_limit DIR\n");
        return 2;
    }
    double t0 = now();
    walk(argv[1]);
    double t1 = now();
    static char buf[256 * 1024];
    unsigned long long bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        int fd = open(files[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) bytes += (unsigned long long)n;
        close(fd);
    }
    double t2 = now();
    printf("%zu files %llu bytes walk %.3f s read %.3f s\n", count, bytes, t1 - t0, t2 - t1);
    return 0;
}
