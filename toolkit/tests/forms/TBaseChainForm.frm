object BaseChain: TBaseChainForm
  Tag = 1
  object Shared: TKitchen
    Int = 1
    Text = 'base'
  end
end
