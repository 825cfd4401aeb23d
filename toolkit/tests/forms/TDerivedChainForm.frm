inherited DerivedChain: TDerivedChainForm
  Tag = 2
  inherited Shared: TKitchen
    Int = 2
    Peer = Extra
  end
  object Extra: TKitchen
    Int = 3
  end
end
