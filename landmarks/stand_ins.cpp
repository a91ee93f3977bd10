// Stand-ins for landmark characters, at rest until they are built.
#include "landmarks/landmarks.h"

// State flag of the landmark code, reset by every arena allocation.
int monitoring = 0;
// Stops the landmark worker threads; none run yet.
void kill_all_threads() {}
// Forgets a partly read landmark matrix; none is ever read yet.
void clear_landmark_input() {}
