/* Defines a helper alone, so there is no main to start from. */
int helper() { return 1; }
