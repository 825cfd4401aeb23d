inherited XChain: TXDerivedChain
  Tag = 2
  inherited Shared: TXWidget
    Int = 2
    Peer = Extra
  end
  object Extra: TXWidget
    Int = 3
  end
end
