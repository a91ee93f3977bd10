int main() { return missing + 1; }
