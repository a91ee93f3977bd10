/*
 * Runs statements outside any function: "top" is printed, and the return comes before "never".
 */
#include <stdio.h>
printf("top\n");
return 3;
printf("never\n");
