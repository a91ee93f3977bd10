/* f takes sixteen parameters and g seventeen, one on each side of a step; neither is called. */
int f(int a,int b,int c,int d,int e,int f2,int g,int h,int i,int j,int k,int l,int m,int n,int o,int p) { return a + p; }
int g(int a,int b,int c,int d,int e,int f2,int g,int h,int i,int j,int k,int l,int m,int n,int o,int p,int q) { return a; }
int main() { return 0; }
