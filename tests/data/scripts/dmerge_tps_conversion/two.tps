LM3=1
1 2 3
ID = Pan
