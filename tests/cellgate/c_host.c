/* The header from plain C: a host that checks a refused start and its error text. */
#include "cellgate/cellgate.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    char text[100] = {0};
    DSModemInfo info;
    if (DSStartService(0) != 0)
        return 1;
    DSGetLastError(text, sizeof text - 1);
    if (strcmp(text, "侦听端口不能为0。") != 0)
        return 2;
    if (DSGetModemCount() != 0 || DSGetModemByPosition(0, &info) != 0)
        return 3;
    puts(text);
    return 0;
}
