LM=2
1.5 2.25
9999 9999
IMAGE=a.jpg
ID=Homo  sapiens 
lm=2
3 4
5 6
ID=Pan
