/* The floor of a web build: a program that writes the files of a site it is handed with
 * plain calls and nothing else, so a build's time can be set against what the system
 * itself takes for the same files.
 *
 *   web_floor PACK FOLDER
 *
 * PACK holds the files one after the other, each as its path relative to the folder, a
 * line feed, its size in decimal, a line feed and its bytes (bench_web writes it from a
 * real build's output). The folder and the folders of the paths are made with mkdir, each
 * file with open (O_CREAT | O_TRUNC), one write and close. Exit code 0 when every file
 * was written whole. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* Makes the folders of a path (its last part is the file), the way "mkdir -p" would. */
static void MakeFolders(char* aPath)
{
    for (char* p = aPath + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(aPath, 0755) != 0 && errno != EEXIST)
            perror(aPath);
        *p = '/';
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: web_floor PACK FOLDER\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    const char* pack = st.st_size > 0 ? mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, in, 0) : "";
    if (pack == MAP_FAILED) {
        perror(argv[1]);
        return 1;
    }
    const char* const end = pack + st.st_size;
    mkdir(argv[2], 0755);
    const size_t folderLength = strlen(argv[2]);
    char path[4096];
    char lastFolder[4096] = "";
    int failed = 0;
    for (const char* at = pack; at < end;) {
        const char* nameEnd = memchr(at, '\n', (size_t)(end - at));
        if (!nameEnd || folderLength + 1 + (size_t)(nameEnd - at) >= sizeof path)
            return 1;
        memcpy(path, argv[2], folderLength);
        path[folderLength] = '/';
        memcpy(path + folderLength + 1, at, (size_t)(nameEnd - at));
        path[folderLength + 1 + (nameEnd - at)] = 0;
        char* sizeEnd = NULL;
        const unsigned long long size = strtoull(nameEnd + 1, &sizeEnd, 10);
        if (!sizeEnd || *sizeEnd != '\n' || size > (unsigned long long)(end - sizeEnd - 1))
            return 1;
        const char* bytes = sizeEnd + 1;
        /* The folders only when the file's folder differs from the last one's. */
        const char* slash = strrchr(path, '/');
        const size_t folder = (size_t)(slash - path);
        if (folder > folderLength && (strncmp(lastFolder, path, folder) != 0 || lastFolder[folder] != 0)) {
            MakeFolders(path);
            memcpy(lastFolder, path, folder);
            lastFolder[folder] = 0;
        }
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes, (size_t)size) != (ssize_t)size) {
            perror(path);
            failed = 1;
        }
        if (fd >= 0 && close(fd) != 0)
            failed = 1;
        at = bytes + size;
    }
    return failed;
}
